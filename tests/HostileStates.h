#pragma once

// States that a damaged or hostile project file may hold, built here so that the repository keeps
// none of their megabytes: the in-process state tests, the module tests (through the VST3 entry
// point, on every platform), the benchmark (how long each takes to load or refuse) and the fuzzers'
// seeds (vorn_tests --write-hostile-states) all take them from this one table. Plain C++ on the
// state's format, so that every one of those programs can include it.
//
// Each state that loads sets the legacy circuit and a Width of 12 %, which no fresh instance has:
// loaded, an instance shows both; refused, it keeps its own settings and circuit.

#include "state/StateFormat.h"

#include <string>
#include <vector>

namespace vorn::hostile
{
struct HostileState
{
    std::string name; // what it is, for a test's message and a seed's file name
    std::string text; // the stored block's XML text
    bool loads;       // whether the plug-in takes it (else it changes nothing)
};

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** The opening of a state that loads: the root, the legacy revision and a Width of 12 %. */
inline const std::string opening = "<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"12\"/>";
inline const std::string closing = "</VORN_TEVRAN_STEREO>";

/** The other seven parameters, so that a save adds no element to the tree. */
inline const std::string theOtherParameters = "<PARAM id=\"range\" value=\"630\"/><PARAM id=\"gain\" value=\"4\"/>"
                                              "<PARAM id=\"separation\" value=\"8\"/><PARAM id=\"low\" value=\"5\"/>"
                                              "<PARAM id=\"high\" value=\"5\"/><PARAM id=\"mono\" value=\"0\"/>"
                                              "<PARAM id=\"headroom\" value=\"1\"/>";

inline std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** `count` attributes named a0, a1, ... (or all the same name). */
inline std::string attributes (int count, bool allTheSameName = false)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + (allTheSameName ? std::string() : std::to_string (i)) + "=\"1\"";
    return text;
}

/** Unknown children nested so that the whole tree is `levels` deep (the root is the first). */
inline std::string nestedTo (int levels) { return declaration + opening + repeated ("<a>", levels - 1) + repeated ("</a>", levels - 1) + closing; }

/** A state of exactly `textBytes` bytes of text: ours, then spaces, which the reader passes over. */
inline std::string paddedTo (size_t textBytes)
{
    auto text = declaration + opening + closing;
    text.append (textBytes - text.size(), ' ');
    return text;
}

inline std::vector<HostileState> states()
{
    const auto textBound = (size_t) 1 << 20;
    return {
        { "our own kind of state", declaration + opening + closing, true },

        // Nesting: the reader's limit is 64 levels, the root included.
        { "64 levels deep", nestedTo (64), true },
        { "65 levels deep", nestedTo (65), false },
        { "200,000 levels deep", nestedTo (200000), false },
        { "8,000 levels, never closed", declaration + opening + repeated ("<a>", 8000), false },
        { "100 levels whose quoted values look like closing tags",
          declaration + opening + repeated ("<a q=\"/>\" r='</a>'>", 99) + repeated ("</a>", 99) + closing, false },
        // A quote inside a malformed tag: the reader stops at it and reads the elements behind it
        // (and an unknown entity after them, which it passes over, lets it keep the tree).
        { "a stray quote in a tag, then 63 levels", declaration + opening + "<a\"" + repeated ("<b>", 63) + repeated ("</b>", 63) + "\"/>&bogus;" + closing, true },
        { "a stray quote in a tag, then 64 levels", declaration + opening + "<a\"" + repeated ("<b>", 64) + repeated ("</b>", 64) + "\"/>&bogus;" + closing, false },
        { "a stray quote in a tag, then 200,000 levels", declaration + opening + "<a\"" + repeated ("<b>", 200000) + "\"/>", false },
        { "a quote inside a PARAM, then 66 levels", declaration + opening + "<PARAM i\"1.0\"" + repeated ("<c>", 65) + repeated ("</c>", 65) + "&x;" + closing, false },
        { "the tag in other letters, 65 levels", declaration + "<VORN_TEVRAN_StEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"12\"/>"
                                                      + repeated ("<a>", 64) + repeated ("</a>", 64) + "</VORN_TEVRAN_StEREO>",
          false },
        { "levels in an entity's name", declaration + opening + "x&" + repeated ("<e>", 100) + ";" + closing, false },

        // A document type declaration: its entities are expanded, one that names itself without end.
        { "an entity that names itself", "<!DOCTYPE x [<!ENTITY e \"&Be;\">]>" + opening + "<a note=\"&e;\"/>" + closing, false },
        { "a harmless document type", declaration + "<!DOCTYPE VORN_TEVRAN_STEREO>" + opening + closing, false },

        // Attributes: at most 64 to an element.
        { "64 attributes on the root", declaration + "<VORN_TEVRAN_STEREO circuitRevision=\"1\"" + attributes (63) + "><PARAM id=\"width\" value=\"12\"/>" + closing, true },
        { "65 attributes on the root", declaration + "<VORN_TEVRAN_STEREO circuitRevision=\"1\"" + attributes (64) + "><PARAM id=\"width\" value=\"12\"/>" + closing, false },
        // A save gives a PARAM without a value its value.
        { "64 attributes on a PARAM without its value", declaration + opening + theOtherParameters + "<PARAM id=\"gain\"" + attributes (63) + "/>" + closing, false },
        { "63 attributes on a PARAM without its value", declaration + opening + theOtherParameters + "<PARAM id=\"gain\"" + attributes (62) + "/>" + closing, true },
        // ... and a root without a revision its revision.
        { "64 attributes on a root without its revision", declaration + "<VORN_TEVRAN_STEREO" + attributes (64) + "><PARAM id=\"width\" value=\"12\"/>" + closing, false },
        { "63 attributes on a root without its revision", declaration + "<VORN_TEVRAN_STEREO" + attributes (63) + "><PARAM id=\"width\" value=\"12\"/>" + closing, true },
        { "90,000 attributes on the root", declaration + "<VORN_TEVRAN_STEREO circuitRevision=\"1\"" + attributes (90000) + "><PARAM id=\"width\" value=\"12\"/>" + closing, false },
        { "90,000 attributes on a PARAM", declaration + opening + "<PARAM id=\"gain\" value=\"4\"" + attributes (90000) + "/>" + closing, false },
        // At most 4,096 attributes in a tree.
        { "4,096 attributes in a tree", declaration + opening + theOtherParameters + repeated ("<c" + attributes (63) + "/>", 64) + "<c" + attributes (47) + "/>" + closing, true },
        { "4,097 attributes in a tree", declaration + opening + theOtherParameters + repeated ("<c" + attributes (63) + "/>", 64) + "<c" + attributes (48) + "/>" + closing, false },
        { "60 elements of 64 attributes, one of them repeated", declaration + opening + repeated ("<c" + attributes (63) + " a0=\"2\"/>", 60) + closing, true },
        { "1,500 elements of 64 attributes, one of them repeated", declaration + opening + repeated ("<c" + attributes (63) + " a0=\"2\"/>", 1500) + closing, false },
        { "90,000 repeats of one attribute", declaration + "<VORN_TEVRAN_STEREO circuitRevision=\"1\"" + attributes (90000, true) + "><PARAM id=\"width\" value=\"12\"/>" + closing, false },

        // Elements: at most 4,096 in a tree, the root, the text between elements and ours included.
        { "4,096 elements", declaration + opening + theOtherParameters + repeated ("<c/>", 4087) + closing, true },
        { "4,097 elements", declaration + opening + theOtherParameters + repeated ("<c/>", 4088) + closing, false },
        // A save adds an element for each parameter the state does not name.
        { "4,096 elements, which a save would make 4,103", declaration + opening + repeated ("<c/>", 4094) + closing, false },
        { "2,000 unknown children between text", declaration + opening + repeated ("<c/>x", 2000) + closing, true },
        { "100,000 unknown children between text", declaration + opening + repeated ("<c/>x", 100000) + closing, false },
        { "40,000 children of other names", [&]
          {
              std::string children;
              for (int i = 0; i < 40000; ++i)
                  children += "<c" + std::to_string (i) + "/>";
              return declaration + opening + children + closing;
          }(),
          false },

        // What the reader passes over, or a tree holds in one value: as long as a state may be (but
        // for more '<' and '=' than such a tree is written with).
        { "100,000 comments", declaration + opening + repeated ("<!-- - -->", 100000) + closing, false },
        { "a comment of a megabyte", declaration + opening + "<!--" + std::string (1000000, '-') + " -->" + closing, true },
        { "a value of 200,000 references", declaration + opening + "<c note=\"" + repeated ("&amp;", 200000) + "\"/>" + closing, true },
        { "a number of a million digits", declaration + "<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"12." + std::string (1000000, '0') + "\"/>" + closing, true },

        // Size: a megabyte of text, and what a save writes from it.
        { "exactly a megabyte of text", paddedTo (textBound), true },
        { "a byte more than a megabyte", paddedTo (textBound + 1), false },
        { "quotes that a save writes six times as long", declaration + opening + "<c note='" + std::string (300000, '"') + "'/>" + closing, false },
        { "quotes that a save writes just short of a megabyte", declaration + opening + "<c note='" + std::string (174000, '"') + "'/>" + closing, true },
        // Written back as references: a save gives what was loaded.
        { "a character reference to half a surrogate pair", declaration + opening + "<c note=\"&#xD800;\"/>" + closing, true },
        { "a character reference cut off by the end of the text", declaration + opening + "x&#x", false },
        { "a character reference beyond U+10FFFF", declaration + opening + "<c note=\"&#x110000;\"/>" + closing, true },

        // What else may stand around the elements.
        { "a byte-order mark", "\xEF\xBB\xBF" + declaration + opening + closing, false },
        { "a UTF-16 declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?> " + opening + closing, true },
        { "CDATA and comments between the elements", declaration + opening + "<![CDATA[<a><a>]]><!-- <b> -->" + closing, true },
        { "a processing instruction between the elements", declaration + opening + "<?note?>" + closing, false },
    };
}
} // namespace vorn::hostile
