// Makes the data set: every file of the data manifest written into a data folder in the folder layout the
// program reads (TEXTURES/, OBJECTS/, sounds/ and the level files at the top).
#pragma once

#include "tools/DataManifest.h"

#include <functional>
#include <string>
#include <vector>

struct DataBuildReport {
    int Written = 0;
    std::vector<std::string> Failed; // relative paths that could not be made or written, with the reason
};

class DataBuilder {
public:
    // Writes every manifest entry the filter accepts (all when it is empty) below the folder, creating the
    // folders; an entry that cannot be made is listed in the report and the rest go on. Each file is written
    // whole: a reader sees the old file until the new one replaces it complete, never a part of either.
    static DataBuildReport Build(const std::string& folder,
                                 const std::function<bool(const DataEntry&)>& filter = nullptr);
    // Writes one entry; false (with the reason) when it cannot be made or written.
    static bool BuildEntry(const std::string& folder, const DataEntry& entry, std::string* reason);

    // The file in the data folder that names the builder which wrote the whole set.
    static const char* const StampFile;
    // True when the folder holds every manifest file and its stamp file names this builder (the stamp given).
    static bool UpToDate(const std::string& folder, const std::string& builderStamp);
    // Records that this builder wrote the whole set into the folder, in a file written whole as the set's files
    // are; false when the file cannot be written (reason, when given, says why).
    static bool WriteStamp(const std::string& folder, const std::string& builderStamp,
                           std::string* reason = nullptr);
    // Removes what a build stopped midway (killed, or the machine down) left beside the set's files and the
    // stamp: their temporary files (FileSystem::IsTemporaryNameOf), nothing else. Only while no other build
    // writes into the folder. The number of files removed.
    static int RemoveLeftovers(const std::string& folder);
};
