// A recording fake of the core calls the command table makes: each call as
// "Name(arguments)", in order.
#pragma once

#include "shell/ShellCoreCalls.h"

#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace shell_test {

inline void Put(std::ostringstream& out, fw::RGBColor c) { out << c.red << '/' << c.green << '/' << c.blue; }
inline void Put(std::ostringstream& out, std::string const& s) { out << '"' << s << '"'; }
// The cast prints the enumerator as its number, so value 3 is recorded as op3.
inline void Put(std::ostringstream& out, EPageOperation op) { out << "op" << int(op); }
inline void Put(std::ostringstream& out, bool b) { out << (b ? "true" : "false"); }
// Takes the types without an exact overload above; a char const* lands here too and is written
// without quotes.
template <class T> void Put(std::ostringstream& out, T const& v) { out << v; }

// The fold puts a comma before every argument but the first: Call("F", 1, true) gives F(1,true),
// and no arguments give F().
template <class... A> std::string Call(char const* name, A const&... args)
{
    std::ostringstream out;
    out << name << '(';
    int i = 0;
    ((out << (i++ ? "," : ""), Put(out, args)), ...);
    out << ')';
    return out.str();
}

class RecordingCoreCalls : public CShellCoreCalls {
public:
    std::vector<std::string> calls;
    // SetGridSize changes this through Record, so GridSize() reads back the rounded value.
    float gridSize = 0; // what the core stores for a grid size
    float gridStep = 0.1f;
    int seam = 2;

    float GridSize() override { return gridSize; }
    int CylinderSeam() override { return seam; }

#define QV_RECORD(name, params, args)                                                                                  \
    void name params override { Record(#name QV_UNPACK args); }
// Strips the parentheses from args and adds the leading comma only when there are arguments, so a
// call without any still compiles.
#define QV_UNPACK(...) __VA_OPT__(, ) __VA_ARGS__
    QV_SHELL_CORE_CALLS(QV_RECORD)
#undef QV_RECORD
#undef QV_UNPACK

    // The calls but the control-box refresh.
    std::vector<std::string> Operations() const
    {
        std::vector<std::string> out;
        for (auto const& c : calls)
            if (c != "UpdateControlBox()")
                out.push_back(c);
        return out;
    }
    int Refreshes() const
    {
        int n = 0;
        // The comparison adds 1 or 0.
        for (auto const& c : calls)
            n += c == "UpdateControlBox()";
        return n;
    }

private:
    template <class... A> void Record(char const* name, A const&... args)
    {
        calls.push_back(Call(name, args...));
        // Settled at compile time, because the assignment to a float below would not compile for
        // every argument list.
        if constexpr (sizeof...(A) == 1 && (std::is_same_v<A, float> && ...)) {
            // The core keeps a grid size to one decimal.
            if (std::strcmp(name, "SetGridSize") == 0) {
                float v = (args, ...);
                // Rounds to the nearest tenth: 0.25 becomes 2.5, then 3, and is kept as 0.3.
                gridSize = float(int(v * 10 + 0.5f)) / 10;
            }
        }
    }
};

} // namespace shell_test
