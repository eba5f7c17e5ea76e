// vorn_module_info: writes a VST3 bundle's Contents/Resources/moduleinfo.json from the module
// itself. It loads the module as a host does (the module host: nothing but the VST3 interfaces),
// reads its factory and the infos of its classes, and writes them in the format Steinberg's hosts
// read (JSON5; this writes plain JSON with one comment, which is JSON5): the factory's vendor, URL,
// e-mail and flags, each class with its ID, category, name, vendor, version, SDK version,
// sub-categories, class flags and cardinality, the snapshots of the audio processor's class, and an
// empty compatibility list (the plug-in replaces no other).
//
//   vorn_module_info [--under EMULATOR] MODULE NAME VERSION RESOURCES [SNAPSHOT SNAPSHOT_2X]
//
// MODULE is the module file inside its bundle, NAME and VERSION the module's, RESOURCES the
// bundle's Contents/Resources folder, where moduleinfo.json goes. SNAPSHOT and SNAPSHOT_2X are
// pictures of the processor's editor at content scale 1 and 2: they are copied into
// RESOURCES/Snapshots under the names hosts look for (the processor's class ID, "_snapshot" and
// "_2.0x" for the second), and named in the file. Without them the bundle has no snapshots. The
// build runs it on every platform's module, under Wine or QEMU where the module is not the build
// machine's, and says so with --under; the file's first line says where it came from.

#include "ModuleHost.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
/** Text in a JSON string: quotes, backslashes and control characters escaped. */
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += (char) c;
        }
        else if (c < 0x20)
        {
            char escape[8];
            std::snprintf (escape, sizeof (escape), "\\u%04x", c);
            out += escape;
        }
        else
        {
            out += (char) c;
        }
    }
    return out + "\"";
}

/** A class ID as Steinberg's tools write it: the four 32-bit words of the ID in hexadecimal, the
    same on every platform (whatever order the platform keeps the bytes of a TUID in). */
std::string classIdOf (const TUID cid)
{
    char text[40] {};
    FUID::fromTUID (cid).toString (text);
    return text;
}

/** A string of a fixed-size field, up to its first zero. */
template <size_t size>
std::string fieldOf (const char8 (&field)[size])
{
    return std::string (field, strnlen (field, size));
}

std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in (text);
    for (std::string part; std::getline (in, part, separator);)
        if (! part.empty())
            parts.push_back (part);
    return parts;
}

/** A snapshot as hosts find it: its content scale and the suffix of its file name. */
struct SnapshotScale
{
    const char* factor;
    const char* suffix;
};
constexpr SnapshotScale snapshotScales[] = { { "1.0", "_snapshot.png" }, { "2.0", "_snapshot_2.0x.png" } };

} // namespace

int main (int argc, char** argv)
{
    std::string emulator;
    if (argc > 2 && std::strcmp (argv[1], "--under") == 0)
    {
        emulator = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc != 5 && argc != 7)
    {
        std::fprintf (stderr, "usage: vorn_module_info [--under EMULATOR] MODULE NAME VERSION RESOURCES [SNAPSHOT SNAPSHOT_2X]\n");
        return 2;
    }

    namespace fs = std::filesystem;
    const std::string modulePath = argv[1], name = argv[2], version = argv[3];
    const fs::path resources = fs::u8path (argv[4]);
    std::vector<fs::path> snapshotFiles;
    for (int i = 5; i < argc; ++i)
        snapshotFiles.push_back (fs::u8path (argv[i]));

    vorn::modulehost::Module module (modulePath);
    if (! module.isLoaded())
    {
        std::fprintf (stderr, "vorn_module_info: cannot load %s: %s\n", modulePath.c_str(), module.error().c_str());
        return 1;
    }

    auto* factory = module.getFactory();
    PFactoryInfo factoryInfo {};
    IPluginFactory2* factory2 = nullptr;
    if (factory->getFactoryInfo (&factoryInfo) != kResultOk
        || factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) != kResultOk || factory2 == nullptr)
    {
        std::fprintf (stderr, "vorn_module_info: %s gives no factory info or no PClassInfo2\n", modulePath.c_str());
        return 1;
    }

    const auto flag = [&factoryInfo] (int32 bit) { return (factoryInfo.flags & bit) != 0 ? "true" : "false"; };

    std::ostringstream json;
    json << "// Written by vorn_module_info from the module, loaded as a host loads it"
         << (emulator.empty() ? std::string() : " under " + emulator) << ".\n";
    json << "{\n";
    json << "  \"Name\": " << quoted (name) << ",\n";
    json << "  \"Version\": " << quoted (version) << ",\n";
    json << "  \"Factory Info\": {\n";
    json << "    \"Vendor\": " << quoted (fieldOf (factoryInfo.vendor)) << ",\n";
    json << "    \"URL\": " << quoted (fieldOf (factoryInfo.url)) << ",\n";
    json << "    \"E-Mail\": " << quoted (fieldOf (factoryInfo.email)) << ",\n";
    json << "    \"Flags\": {\n";
    json << "      \"Unicode\": " << flag (PFactoryInfo::kUnicode) << ",\n";
    json << "      \"Classes Discardable\": " << flag (PFactoryInfo::kClassesDiscardable) << ",\n";
    json << "      \"Component Non Discardable\": " << flag (PFactoryInfo::kComponentNonDiscardable) << "\n";
    json << "    }\n";
    json << "  },\n";
    json << "  \"Compatibility\": [],\n";
    json << "  \"Classes\": [";

    std::vector<std::string> snapshotNames; // in the order of snapshotFiles
    const int32 count = factory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        PClassInfo2 info {};
        if (factory2->getClassInfo2 (i, &info) != kResultOk)
        {
            std::fprintf (stderr, "vorn_module_info: no PClassInfo2 for class %d\n", (int) i);
            factory2->release();
            return 1;
        }

        json << (i == 0 ? "\n" : ",\n") << "    {\n";
        json << "      \"CID\": " << quoted (classIdOf (info.cid)) << ",\n";
        json << "      \"Category\": " << quoted (fieldOf (info.category)) << ",\n";
        json << "      \"Name\": " << quoted (fieldOf (info.name)) << ",\n";
        json << "      \"Vendor\": " << quoted (fieldOf (info.vendor)) << ",\n";
        json << "      \"Version\": " << quoted (fieldOf (info.version)) << ",\n";
        json << "      \"SDKVersion\": " << quoted (fieldOf (info.sdkVersion)) << ",\n";
        json << "      \"Sub Categories\": [";
        const auto subCategories = split (fieldOf (info.subCategories), '|');
        for (size_t s = 0; s < subCategories.size(); ++s)
            json << (s == 0 ? "" : ", ") << quoted (subCategories[s]);
        json << "],\n";
        json << "      \"Class Flags\": " << info.classFlags << ",\n";
        json << "      \"Cardinality\": " << info.cardinality << ",\n";
        json << "      \"Snapshots\": [";

        // The pictures are of the processor's editor, which is the class of the audio module.
        const bool pictured = ! snapshotFiles.empty() && fieldOf (info.category) == kVstAudioEffectClass;
        if (pictured)
        {
            for (size_t s = 0; s < snapshotFiles.size(); ++s)
            {
                const std::string file = classIdOf (info.cid) + snapshotScales[s].suffix;
                json << (s == 0 ? "\n" : ",\n") << "        { \"Scale Factor\": " << snapshotScales[s].factor
                     << ", \"Path\": " << quoted ("Snapshots/" + file) << " }";
                snapshotNames.push_back (file);
            }
        }
        json << (pictured ? "\n      ]\n" : "]\n");
        json << "    }";
    }
    factory2->release();
    json << "\n  ]\n}\n";

    // The snapshots go in first, so that a file that names them is never without them.
    std::error_code error;
    fs::remove_all (resources / "Snapshots", error);
    if (! snapshotNames.empty())
    {
        fs::create_directories (resources / "Snapshots", error);
        for (size_t s = 0; s < snapshotNames.size() && ! error; ++s)
            fs::copy_file (snapshotFiles[s], resources / "Snapshots" / snapshotNames[s], fs::copy_options::overwrite_existing, error);
        if (error)
        {
            std::fprintf (stderr, "vorn_module_info: cannot put the snapshots into %s: %s\n", resources.u8string().c_str(), error.message().c_str());
            return 1;
        }
    }

    fs::create_directories (resources, error);
    const auto outputPath = resources / "moduleinfo.json";
    std::ofstream output (outputPath, std::ios::binary | std::ios::trunc);
    output << json.str();
    output.close();
    if (error || ! output)
    {
        std::fprintf (stderr, "vorn_module_info: cannot write %s\n", outputPath.u8string().c_str());
        return 1;
    }
    return 0;
}
