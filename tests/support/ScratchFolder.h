// A scratch working folder of its own for one test: CTest runs the cases of one program side by side in the
// same folder, so tests that read back "log.txt" or "settings.cfg" enter a folder named after the test.
#pragma once

#include <string>

class ScratchFolder {
public:
    // Creates (or empties the log and settings of) the folder of the running test and makes it the working
    // folder; the log starts over there.
    ScratchFolder();
    // Back to the folder the test started in; the log starts over there.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path; }

private:
    std::string previous;
    std::string path;
};
