// The seed inputs of the fuzz targets: small files made by the data builder's writers (images, models, a
// 33 x 33 terrain and level, sounds, music, save slots, settings, shaders, names, texts) and a choice of the
// files of the generated data set.
#pragma once

#include <string>

namespace FuzzSeeds {

// Writes the seeds of the target (of every target for null) into folder/<target>/, replacing what was there.
// dataFolder is the generated data set ("" for none: only the made seeds). Returns the number of files written;
// false in *ok (when given) when a seed could not be made or written.
int Write(const std::string& folder, const std::string& dataFolder, const char* target, bool* ok = nullptr);

} // namespace FuzzSeeds
