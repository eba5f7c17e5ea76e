// vorn-preset-writer: makes the factory preset files from the table in source/parameters/FactoryPresets.h
// through the built VST3 module, driven as a host drives it. For each preset it restores a state
// holding the table's values (of circuit revision 1 for the legacy presets, as a project saved
// with that circuit holds), checks that the plug-in then holds exactly those values, and writes
// what the plug-in itself saves:
//
//   OUTPUT/vst3/NAME.vstpreset   with the VST3 SDK's PresetFile: the processor's class ID, the
//                                component state, the controller state and the meta information
//                                (preset name, plug-in name, vendor, category, description)
//   OUTPUT/lv2/SLUG.ttl          the preset for the LV2 plug-in (pset:Preset): the same stored
//                                block, in the form the LV2 plug-in keeps it, and the values as
//                                its parameters
//   OUTPUT/lv2/manifest.ttl      the entries that list those presets in the bundle's manifest
//
// Usage: vorn-preset-writer MODULE LV2_URI OUTPUT
// A table entry that cannot be made (a value out of range, a value the parameter cannot hold
// exactly) stops it with a message that names the preset, and so stops the build.

#include "ModuleHost.h"
#include "parameters/FactoryPresets.h"
#include "state/StateFormat.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "public.sdk/source/vst/vstpresetfile.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <iostream>
#include <set>

using namespace Steinberg;

namespace vorn::presets
{
namespace
{
    struct Failure
    {
        std::string message;
    };

    juce::MemoryBlock storedBlock (const juce::XmlElement& xml)
    {
        const auto block = state::storedBlockOf (xml.toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
        return { block.data(), block.size() };
    }

    /** The plug-in's own stored block at the front of the state it saved. */
    juce::MemoryBlock storedBlockIn (const modulehost::Bytes& componentState)
    {
        const auto found = state::findStoredBlock (componentState.data(), componentState.size());
        if (! found)
            throw Failure { "the plug-in saved a state that cannot be read: " + found.refusal };
        return { componentState.data(), found.size };
    }

    /** The state restored into the instance: the table's values, in the stored form. */
    juce::MemoryBlock stateOfTable (const FactoryPreset& preset)
    {
        juce::XmlElement xml (state::treeType);
        xml.setAttribute (state::circuitRevisionProperty, revisionOf (preset.circuit));
        for (const auto& info : parameterTable)
        {
            auto* parameter = xml.createNewChildElement (state::parameterTag);
            parameter->setAttribute (state::parameterIdProperty, info.id);
            parameter->setAttribute (state::parameterValueProperty, (double) preset.value (info.parameter));
        }
        return storedBlock (xml);
    }

    /** What the plug-in saved must be the table: the circuit, and each value exactly. */
    void checkSaved (const FactoryPreset& preset, const juce::MemoryBlock& block)
    {
        const auto headerSize = (int) state::storedBlockHeaderSize;
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + headerSize, (int) block.getSize() - headerSize - 1);
        const auto xml = juce::XmlDocument::parse (text);
        const juce::String name (preset.name);
        if (xml == nullptr)
            throw Failure { "factory preset '" + name.toStdString() + "': the plug-in saved no readable state" };

        const int revision = xml->getIntAttribute (state::circuitRevisionProperty, state::revisionOfAStateWithoutOne);
        if (revision != revisionOf (preset.circuit))
            throw Failure { "factory preset '" + name.toStdString() + "': the plug-in saved circuit revision " + std::to_string (revision) + ", not "
                            + std::to_string (revisionOf (preset.circuit)) + " (the " + fullNameOf (preset.circuit) + ")" };

        for (const auto& info : parameterTable)
        {
            const auto* element = xml->getChildByAttribute (state::parameterIdProperty, info.id);
            const float wanted = preset.value (info.parameter);
            const float held = element == nullptr ? std::nanf ("") : (float) element->getDoubleAttribute (state::parameterValueProperty);
            if (! exactlyEqual (held, wanted))
                throw Failure { "factory preset '" + name.toStdString() + "': " + info.id + " = " + juce::String (wanted, 9).toStdString()
                                + " is held by the plug-in as " + juce::String (held, 9).toStdString()
                                + "; choose a value the parameter holds exactly" };
        }
    }

    /** The name a preset has in LV2 URIs and file names: lower case, words joined by '-'. */
    juce::String slugOf (const juce::String& name)
    {
        juce::String slug;
        for (auto c : name.toLowerCase())
            slug << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
        while (slug.contains ("--"))
            slug = slug.replace ("--", "-");
        return slug.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
    }

    juce::String turtleString (const juce::String& text) { return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\""; }

    struct PlugInIdentity
    {
        FUID componentClass;
        juce::String name, vendor, category;
    };

    PlugInIdentity identityOf (modulehost::Module& module)
    {
        auto* factory = module.getFactory();
        PlugInIdentity identity;

        PFactoryInfo factoryInfo {};
        if (factory->getFactoryInfo (&factoryInfo) == kResultOk)
            identity.vendor = factoryInfo.vendor;

        IPluginFactory2* factory2 = nullptr;
        factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;
            identity.componentClass = FUID::fromTUID (info.cid);
            identity.name = info.name;
            PClassInfo2 info2 {};
            if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == kResultOk)
                identity.category = info2.subCategories;
        }

        if (factory2 != nullptr)
            factory2->release();
        if (! identity.componentClass.isValid() || identity.name.isEmpty())
            throw Failure { "the module lists no audio processor class" };
        return identity;
    }

    /** The meta information chunk of a .vstpreset, as hosts' preset browsers read it. */
    std::string metaInfo (const PlugInIdentity& identity, const FactoryPreset& preset)
    {
        juce::XmlElement meta ("MetaInfo");
        auto add = [&meta] (const char* id, const juce::String& value)
        {
            auto* attribute = meta.createNewChildElement ("Attr");
            attribute->setAttribute ("id", id);
            attribute->setAttribute ("value", value);
            attribute->setAttribute ("type", "string");
            attribute->setAttribute ("flags", "writeProtected");
        };
        // The keys hosts read (the SDK's vstpresetkeys.h names some of them; JUCE's copy of the
        // SDK leaves that header out).
        add ("MediaType", "VstPreset");
        add ("PlugInName", identity.name);
        add ("PlugInVendor", identity.vendor);
        add ("PlugInCategory", identity.category);
        add ("Name", juce::String::fromUTF8 (preset.name));
        add ("MediaComment", juce::String::fromUTF8 (preset.description));
        return meta.toString().toStdString();
    }

    void writeVst3Preset (const juce::File& file, const PlugInIdentity& identity, modulehost::Instance& instance, const FactoryPreset& preset)
    {
        const auto meta = metaInfo (identity, preset);
        IBStream* stream = Vst::FileStream::open (file.getFullPathName().toRawUTF8(), "wb");
        if (stream == nullptr)
            throw Failure { "cannot write " + file.getFullPathName().toStdString() };
        const bool saved =
            Vst::PresetFile::savePreset (stream, identity.componentClass, instance.component, instance.controller, meta.c_str(), (int32) meta.size());
        stream->release();
        if (! saved)
            throw Failure { "factory preset '" + std::string (preset.name) + "': the SDK's PresetFile could not save it" };
    }

    juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& slug) { return pluginUri + ":preset:" + slug; }

    const char* turtlePrefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";

    /** The LV2 preset: the stored block as the LV2 plug-in keeps it in its state (JUCE's base64,
        under its state key), and each value under the URI of the LV2 parameter. */
    juce::String lv2Preset (const juce::String& pluginUri, const juce::String& slug, const FactoryPreset& preset, const juce::MemoryBlock& block)
    {
        juce::String ttl (turtlePrefixes);
        ttl << "\n<" << lv2PresetUri (pluginUri, slug) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString (juce::String::fromUTF8 (preset.name)) << " ;\n"
            << "\trdfs:comment " << turtleString (juce::String::fromUTF8 (preset.description)) << " ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << pluginUri << ":" << state::lv2StateKeyName << "> " << turtleString (block.toBase64Encoding()) << " ;\n";
        for (const auto& info : parameterTable)
            ttl << "\t\t<" << pluginUri << ":" << info.id << "> \"" << juce::String (preset.value (info.parameter), 9) << "\"^^xsd:float ;\n";
        ttl << "\t] .\n";
        return ttl;
    }

    void writeText (const juce::File& file, const juce::String& text)
    {
        if (! file.replaceWithText (text, false, false, "\n"))
            throw Failure { "cannot write " + file.getFullPathName().toStdString() };
    }

    void run (const juce::String& modulePath, const juce::String& pluginUri, const juce::File& output)
    {
        std::set<std::string> names, fileNames, slugs;
        for (const auto& preset : factoryPresets)
        {
            if (const auto error = presetTableError (preset); ! error.empty())
                throw Failure { error };
            if (! names.insert (preset.name).second
                || ! fileNames.insert (juce::String (presetFileName (preset.name)).toLowerCase().toStdString()).second
                || ! slugs.insert (slugOf (preset.name).toStdString()).second)
                throw Failure { "factory preset '" + std::string (preset.name) + "': another preset has the same name or file name" };
        }

        modulehost::Module module (modulePath.toStdString());
        if (! module.isLoaded())
            throw Failure { "cannot load the module " + modulePath.toStdString() + ": " + module.error() };
        const auto identity = identityOf (module);

        const auto vst3Folder = output.getChildFile ("vst3");
        const auto lv2Folder = output.getChildFile ("lv2");
        for (const auto& folder : { vst3Folder, lv2Folder })
            if (! folder.deleteRecursively() || ! folder.createDirectory())
                throw Failure { "cannot make the folder " + folder.getFullPathName().toStdString() };

        juce::String manifest (turtlePrefixes);
        for (const auto& preset : factoryPresets)
        {
            modulehost::Instance instance (module);
            if (! instance.isValid())
                throw Failure { "the module gave no instance" };

            const auto table = stateOfTable (preset);
            const modulehost::Bytes restored (static_cast<const char*> (table.getData()),
                                              static_cast<const char*> (table.getData()) + table.getSize());
            if (! instance.setState (restored))
                throw Failure { "factory preset '" + std::string (preset.name) + "': the plug-in refused its state" };

            const auto saved = storedBlockIn (instance.getState());
            checkSaved (preset, saved);

            const auto fileName = juce::String::fromUTF8 (presetFileName (preset.name).c_str()) + ".vstpreset";
            writeVst3Preset (vst3Folder.getChildFile (fileName), identity, instance, preset);

            const auto slug = slugOf (preset.name);
            writeText (lv2Folder.getChildFile (slug + ".ttl"), lv2Preset (pluginUri, slug, preset, saved));
            manifest << "\n<" << lv2PresetUri (pluginUri, slug) << ">\n"
                     << "\ta pset:Preset ;\n"
                     << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                     << "\trdfs:label " << turtleString (juce::String::fromUTF8 (preset.name)) << " ;\n"
                     << "\trdfs:seeAlso <presets/" << slug << ".ttl> .\n";

            std::cout << "  " << fileName << " (" << fullNameOf (preset.circuit) << "), presets/" << slug << ".ttl\n";
        }
        writeText (lv2Folder.getChildFile ("manifest.ttl"), manifest);
    }
} // namespace
} // namespace vorn::presets

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: vorn-preset-writer MODULE LV2_URI OUTPUT\n";
        return 2;
    }

    try
    {
        const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[3]));
        std::cout << "Factory presets from the table, through " << argv[1] << ", into " << output.getFullPathName() << ":\n";
        vorn::presets::run (juce::String::fromUTF8 (argv[1]), juce::String::fromUTF8 (argv[2]), output);
        return 0;
    }
    catch (const vorn::presets::Failure& failure)
    {
        std::cerr << "vorn-preset-writer: " << failure.message << "\n";
        return 1;
    }
}
