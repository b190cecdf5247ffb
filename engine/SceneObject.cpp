// The scene-object base: defaults, the view-cone test, drawing a model with the frame's point lights, its
// shadow, and the owned model instance.
#include "engine/SceneObject.h"

#include "engine/Engine.h"
#include "engine/ModelInstance.h"
#include "engine/Renderer.h"
#include "platform/BoundedText.h"
#include "platform/GraphicsDevice.h"


namespace {

// The test point lies this far ahead of the object along the camera's forward axis, so that objects just
// beside or behind the camera still pass.
const float kTestPointAhead = 8.0f;
// cos of about 40 degrees: the half-angle of the view cone.
const float kConeCosine = 0.77f;

} // namespace

SceneObject::SceneObject(::Engine* app)
    : Visible(false), Placement(), PreviousPosition(), Name(), ModelFile(), Kind(KindSceneObject), Radius(1.0f),
      Scale(1.0f), Flags(0), Model(nullptr), Renderer(app != nullptr ? app->Renderer : nullptr), App(app),
      AttackerCount(0), Roll(0.0f), Yaw(0.0f), Pitch(0.0f)
{
}

SceneObject::~SceneObject() = default;

float SceneObject::FrameFactor() const { return App != nullptr ? App->FrameFactor : 0.0f; }

void SceneObject::UpdateVisibility() { Visible = IsVisible(); }

void SceneObject::Draw()
{
    if (Model == nullptr)
        return;
    IDirect3DDevice9* device = Renderer != nullptr ? Renderer->Device : nullptr;
    if (device != nullptr)
        device->SetRenderState(D3DRS_LIGHTING, 1);
    if (App != nullptr)
        App->SelectLights(Placement.position);
    Model->Draw(Placement);
    if (device != nullptr)
        device->SetRenderState(D3DRS_LIGHTING, 0);
}

void SceneObject::DrawShadow()
{
    if (Model != nullptr)
        Model->DrawShadow(Placement);
}

ModelInstance* SceneObject::SetModel(const char* file, float scale)
{
    CopyCut(ModelFile, sizeof ModelFile, file);
    Scale = scale;
    Model = Renderer != nullptr ? Renderer->GetModel(file, scale) : nullptr;
    return Model;
}

bool SceneObject::Update() { return true; }

bool SceneObject::IsVisible() const
{
    if (Renderer == nullptr || Renderer->Camera == nullptr)
        return false;
    const Orientation& camera = *Renderer->Camera;
    Vector d;
    Vector ahead;
    Placement.position.Plus(&d, *camera.forward.Scaled(&ahead, kTestPointAhead));
    d.Subtract(camera.position);
    Vector n = d;
    n.Normalize();
    if (n.Dot(camera.forward) <= kConeCosine)
        return false;
    return d.Dot(camera.forward) < Renderer->FarClip;
}

void SceneObject::OnAdded() {}

void SceneObject::FreeModel()
{
    if (Model == nullptr)
        return;
    Model->Free();
    delete Model;
    Model = nullptr;
}
