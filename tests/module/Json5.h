#pragma once

// A reader of JSON5 as the hosts that read a bundle's moduleinfo.json take it: JSON with comments
// (// and /* */), trailing commas, keys without quotes, strings in single quotes, and numbers with
// a sign, a leading or trailing point, or in hexadecimal. Enough for the tests to read the file as
// a host would, rather than as the program that wrote it writes it.

#include "ModuleHost.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorn::json5
{
struct Value
{
    enum class Kind
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };

    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<Value> items;                         // an array's
    std::vector<std::pair<std::string, Value>> members; // an object's, in the file's order

    /** An object's member; throws where there is none, so that a test names what is missing. */
    const Value& operator[] (const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return member.second;
        throw std::runtime_error ("no member \"" + key + "\"");
    }

    bool has (const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return true;
        return false;
    }
};

class Reader
{
public:
    explicit Reader (const std::string& text) : in (text) {}

    /** The one value of the text; throws with the offset where the text is not JSON5. */
    Value document()
    {
        auto value = read();
        skipSpace();
        if (at < in.size())
            fail ("text after the value");
        return value;
    }

private:
    [[noreturn]] void fail (const std::string& what) const
    {
        throw std::runtime_error ("JSON5: " + what + " at offset " + std::to_string (at));
    }

    void skipSpace()
    {
        while (at < in.size())
        {
            const char c = in[at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
                ++at;
            else if (in.compare (at, 2, "//") == 0)
            {
                const auto end = in.find ('\n', at);
                at = end == std::string::npos ? in.size() : end;
            }
            else if (in.compare (at, 2, "/*") == 0)
            {
                const auto end = in.find ("*/", at + 2);
                if (end == std::string::npos)
                    fail ("a comment without its end");
                at = end + 2;
            }
            else
                break;
        }
    }

    bool take (char c)
    {
        skipSpace();
        if (at < in.size() && in[at] == c)
        {
            ++at;
            return true;
        }
        return false;
    }

    static bool identifierChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
               || (unsigned char) c >= 0x80;
    }

    std::string identifier()
    {
        const auto start = at;
        while (at < in.size() && identifierChar (in[at]))
            ++at;
        if (at == start)
            fail ("a key that is neither a string nor a name");
        return in.substr (start, at - start);
    }

    std::string quoted()
    {
        const char quote = in[at++];
        std::string out;
        while (true)
        {
            if (at >= in.size())
                fail ("a string without its end");
            const char c = in[at++];
            if (c == quote)
                return out;
            if (c == '\n')
                fail ("a line end inside a string");
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (at >= in.size())
                fail ("a string without its end");
            const char escaped = in[at++];
            switch (escaped)
            {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case '0': out += '\0'; break;
                case '\n': break; // a line continued
                case 'u':
                {
                    if (at + 4 > in.size())
                        fail ("a \\u escape cut short");
                    modulehost::appendUtf8 (out, (std::uint32_t) std::strtoul (in.substr (at, 4).c_str(), nullptr, 16));
                    at += 4;
                    break;
                }
                default: out += escaped; break; // \" \' \\ \/ and the others stand for themselves
            }
        }
    }

    double numberValue()
    {
        const auto start = at;
        double sign = 1.0;
        if (in[at] == '+' || in[at] == '-')
            sign = in[at++] == '-' ? -1.0 : 1.0;
        if (in.compare (at, 8, "Infinity") == 0)
        {
            at += 8;
            return sign * HUGE_VAL;
        }
        if (in.compare (at, 3, "NaN") == 0)
        {
            at += 3;
            return std::nan ("");
        }
        if (in.compare (at, 2, "0x") == 0 || in.compare (at, 2, "0X") == 0)
        {
            char* end = nullptr;
            const auto value = std::strtoull (in.c_str() + at + 2, &end, 16);
            if (end == in.c_str() + at + 2)
                fail ("a hexadecimal number without digits");
            at = (size_t) (end - in.c_str());
            return sign * (double) value;
        }
        char* end = nullptr;
        const double value = std::strtod (in.c_str() + at, &end);
        if (end == in.c_str() + at)
        {
            at = start;
            fail ("not a value");
        }
        at = (size_t) (end - in.c_str());
        return sign * value;
    }

    Value read()
    {
        if (++depth > 64)
            fail ("values nested too deeply");
        skipSpace();
        if (at >= in.size())
            fail ("the text ends where a value should be");

        Value value;
        const char c = in[at];
        if (c == '{')
        {
            ++at;
            value.kind = Value::Kind::object;
            while (! take ('}'))
            {
                skipSpace();
                if (at >= in.size())
                    fail ("an object without its end");
                auto key = in[at] == '"' || in[at] == '\'' ? quoted() : identifier();
                if (! take (':'))
                    fail ("a key without its colon");
                value.members.emplace_back (std::move (key), read());
                if (! take (','))
                {
                    if (! take ('}'))
                        fail ("an object without its end");
                    break;
                }
            }
        }
        else if (c == '[')
        {
            ++at;
            value.kind = Value::Kind::array;
            while (! take (']'))
            {
                value.items.push_back (read());
                if (! take (','))
                {
                    if (! take (']'))
                        fail ("an array without its end");
                    break;
                }
            }
        }
        else if (c == '"' || c == '\'')
        {
            value.kind = Value::Kind::string;
            value.string = quoted();
        }
        else if (in.compare (at, 4, "true") == 0 || in.compare (at, 5, "false") == 0)
        {
            value.kind = Value::Kind::boolean;
            value.boolean = in[at] == 't';
            at += value.boolean ? 4 : 5;
        }
        else if (in.compare (at, 4, "null") == 0)
        {
            at += 4;
        }
        else
        {
            value.kind = Value::Kind::number;
            value.number = numberValue();
        }
        --depth;
        return value;
    }

    const std::string& in;
    size_t at = 0;
    int depth = 0;
};

inline Value parse (const std::string& text) { return Reader (text).document(); }
} // namespace vorn::json5
