// The null backends with a test's own input system as the engine's input service: handed out to the engine
// once, and deleted here when the engine never took it.
#pragma once
#include "platform/null/NullBackends.h"

template <class InputType>
class InputBackends : public NullBackends {
public:
    explicit InputBackends(const NullProfile& profile = NullProfile::Default())
        : NullBackends(profile), input(new InputType()) {}
    ~InputBackends() override {
        if (!handedOut)
            delete input;
    }

    InputSystem* CreateInputSystem() override {
        if (handedOut)
            return nullptr;
        handedOut = true;
        return input;
    }

    // The input (owned by the engine's Input once it is made).
    InputType& Input() { return *input; }

private:
    InputType* input;
    bool handedOut = false;
};
