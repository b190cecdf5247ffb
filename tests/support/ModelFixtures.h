// Small ".3do" models for the model tests, written with the tools' model writer into the test's working
// folder.
#pragma once

#include "tools/ModelWriter.h"

#include <string>
#include <vector>

namespace ModelFixtures {

// Writes the model (or raw bytes) as fixtures/models/<name> below the working folder; returns that path.
std::string Write(const ModelWriter& model, const char* name);
std::string WriteBytes(const std::vector<unsigned char>& bytes, const char* name);
// Writes the model as objects/<name>, where Renderer::GetModel looks for it; returns that path.
std::string WriteObject(const ModelWriter& model, const char* name);

// A face on vertices a, b, c (in that winding) using material set material.
ModelWriterFace Face(int a, int b, int c, int material = 0);

// One material set, one triangle on three unbound vertices.
ModelWriter Triangle();

// Two bones, "Root" at the origin and "Arm" one unit up as its child, both with identity axes; vertices
// 0, 1 on the root at (0,0,0), (1,0,0); vertices 2, 3 on the arm at (0,2,0), (1,2,0); vertex 4 at (0,1,0)
// half on each; faces (0,1,2), (1,3,2), (0,1,4) in material set 0, all wound alike (normals +z). Clip
// "Wave" moves the arm from local (0,1,0) at tick 36 to (2,1,0) at tick 396 (10 ms to 110 ms at 3.6 ticks
// a millisecond); clip "Spin" lasts 1000 ms (ticks 0 and 3600) and moves the arm from (0,1,0) to (4,1,0).
ModelWriter TwoBones();

} // namespace ModelFixtures
