// A scratch working folder of its own for one test: CTest runs the cases of one program side by side, so each
// test works in a folder of its own, with a short name that does not grow with the test's name.
#pragma once

#include <string>

// Where a scratch folder is made: below the test program's folder, or in a fresh folder directly below /tmp
// for the tests that need a working folder short enough for the renderer's whole data paths (a checkout
// deep in a home folder leaves too little room below it). A short folder is removed again at the end.
enum class ScratchPlace { ProgramFolder, Short };

class ScratchFolder {
public:
    // Makes the folder of the running test (or empties the log and settings of it) and makes it the working
    // folder; the log starts over there.
    explicit ScratchFolder(ScratchPlace place = ScratchPlace::ProgramFolder);
    // Back to the folder the test started in; the log starts over there.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path; }

    // The folder of a test (or of a filter of tests) below the program's folder: "cases/" and a short hash of
    // the name. A file "name.txt" inside holds the whole name, so a person can find it.
    static std::string FolderFor(const std::string& testName);
    // Enters the folder of the test name, emptied first when fresh is set. False when it cannot be entered.
    static bool Enter(const std::string& testName, bool fresh);
    // The folder the test program started in; the shared main records it before entering the test's folder.
    static void SetProgramFolder(const std::string& folder);
    static const std::string& ProgramFolder();

private:
    std::string previous;
    std::string path;
    bool removeAtEnd = false;
};

// Where the test programs find their fixtures and the build: the source and build folders compiled in, unless
// BRUMWICK_SOURCE_DIR or BRUMWICK_BINARY_DIR say otherwise.
namespace TestPaths {
std::string SourceFolder();
std::string BinaryFolder();
} // namespace TestPaths
