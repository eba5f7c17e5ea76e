// The module tests: the built VST3 module loaded as a host loads it, through the module host.
//
//   vorn_module_tests [GoogleTest options] [--module FILE] [--presets FOLDER] [--reference FOLDER]
//                     [--other PLATFORM]
//   vorn_module_tests --write-reference FOLDER [--module FILE] [--presets FOLDER]
//
// --module names another module file than the one this build made (the release tests run the
// tests on an installed copy), --presets a folder of factory presets, and --reference the folder
// in which the cross-platform tests find the other platform's module's results (by default those of
// the platform this one is compared with; --other names it: windows, linux, linux-aarch64). With
// --write-reference the program runs no test: it writes this module's results into the folder,
// for the other platform's tests.

#include "module/ModuleTestSupport.h"

#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    auto& paths = vorn::moduletest::paths();
    paths.module = VORN_VST3_BINARY;
    paths.presets = VORN_PRESETS_FOLDER;
    paths.other = vorn::moduletest::defaultOtherPlatform;
    std::string referenceToWrite;

    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        std::string* value = option == "--module"            ? &paths.module
                             : option == "--presets"         ? &paths.presets
                             : option == "--reference"       ? &paths.reference
                             : option == "--other"           ? &paths.other
                             : option == "--write-reference" ? &referenceToWrite
                                                             : nullptr;
        if (value == nullptr || i + 1 == argc)
        {
            std::cerr << "vorn_module_tests: unknown option or missing value: " << option << "\n";
            return 2;
        }
        *value = argv[++i];
    }

    if (! referenceToWrite.empty())
        return vorn::moduletest::writeReference (referenceToWrite);

    return RUN_ALL_TESTS();
}
