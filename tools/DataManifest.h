// The table of every data file the program reads: its name as the program asks for it, the folder it lies in,
// what kind of file it is, how the data builder makes it and which screen or object uses it.
#pragma once

#include <string>
#include <vector>

enum class DataKind {
    Texture,  // 24-bit BMP colour image below TEXTURES/
    AlphaMap, // 8-bit "_a.bmp" alpha map below TEXTURES/
    Model,    // ".3do" model below OBJECTS/
    Sound,    // PCM WAV below sounds/
    Music,    // MP3 below sounds/
    Level,    // "missionNN.lvl" in the data folder itself
};

struct DataEntry {
    std::string Name; // the file name as the program asks for it (UTF-8 on disk)
    DataKind Kind;
    std::string Recipe; // the generator that makes it
    std::string UsedBy; // the screen, object or part of the program that reads it
};

class DataManifest {
public:
    // The whole table, in a fixed order; the alpha maps follow the images they belong to.
    static const std::vector<DataEntry>& Entries();
    // The folder of a kind, relative to the data folder ("TEXTURES", "OBJECTS", "sounds", "").
    static const char* Folder(DataKind kind);
    // The path of an entry relative to the data folder ("TEXTURES/font.bmp").
    static std::string RelativePath(const DataEntry& entry);
    // The entry of that name and kind (names compared without regard to ASCII case); null when none.
    static const DataEntry* Find(const std::string& name, DataKind kind);
    // The name of the kind for listings ("texture", "alpha map", ...).
    static const char* KindName(DataKind kind);
};
