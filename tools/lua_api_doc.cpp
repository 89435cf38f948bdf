// Writes the Lua API reference (Markdown) from the registrations themselves and the notes that
// describe them (tools/lua_api_notes.txt: one line per class and member, with argument names).
//   lua_api_doc > docs/lua-api.md
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ApiRecorder.h"
#include "AppApi.h"
#include "LuaHeaders.h"
#include "ScriptApi.h"

namespace {

// Runs the Lua bindings against a throwaway state while a recorder is active, then walks the
// recorded classes and members in order and looks each one up in the parsed notes for argument
// names and a description. The page grows in a single string, while Notes collects disagreements
// in `problems`, so one run can report many. Lookups also mark notes as used, which is why the
// check for leftovers has to follow the walk. The string reaches stdout only when no problem was
// found; otherwise the problems go to stderr and the exit status is 1. The literal here is copied
// out verbatim ahead of the numbered classes.
const char* const PREAMBLE = R"(# Lua API reference

Generated from the registrations and the notes in `tools/lua_api_notes.txt` by `tools/lua_api_doc`
(`cmake --build build --target lua_api_doc_update`); a test fails when this file, the notes and
the registrations disagree.

A show is a Lua 5.3 script with a global function `main`, which owns the program until it
returns. All standard libraries are open, `bit32` included. `require "name"` looks for
`name.lua`, then `name/init.lua`, in the folder of the script the program was given, whatever
folder the program was started from; then where Lua itself looks (`LUA_PATH`, or Lua's default
path, which includes the current folder); then `name.lua` in the asset directory (where
`music_marks` is). Run one with `aurelune path/to/show.lua` (or `-s path/to/show.lua`, or
`-s NAME` for `<asset dir>/scripts/NAME.lua`, where the examples are). What the engine expects
of shaders, the frame loop, units, axes and key codes is in [conventions.md](conventions.md).

## Globals

| global | value |
|---|---|
| `vortigo_asset_dir` | string: the directory that holds the show's files |
| `vortigo_video` | the program's `KORVideo`: its window is already open |
| `vortigo_audio` | the program's `KORAudio`: already initialised |
| `vortigo_input` | the program's `InputHandler`, fed by the window's events |
| `vortigo_options` | the `CommandLineOptions` the program was started with |
| `vortigo_show` | the running show's `ShowState`: report each scene with `set_scene(n)` as it begins (rehearsal with `--scene N` and the statistics follow it) |

## Conventions

- Classes are globals; `Class(...)` constructs. Methods are called `obj:method(...)`,
  properties read and written as `obj.name`, constants read as `Class.NAME`.
- Argument words: *number* (a finite number: infinity and NaN, such as `math.huge` or `0/0`, are
  argument errors wherever the engine takes a number, as is a number beyond a float's range,
  ±3.4e38, since the engine keeps its numbers as floats: `bad argument #2 to 'set_planes'
  (finite distance expected, got inf)`; vector components and number properties alike), *integer* (a number with an integer value within
  the engine's 32 bits: -2147483648 to 2147483647, or to 4294967295 for unsigned ones, where
  negative numbers count from the top; anything else is an argument error), *boolean* (any
  value, by Lua truth: 0 is true), *string* (numbers are accepted), *file name* (a string
  without NUL bytes: the name of a file the engine reads; one with a NUL, which a C path would
  end at, is an argument error; a relative name leads to the script's own folder, wherever the
  program was started from and in a page alike, so `"crate.png"` is the file beside the script;
  the embedded show's folder is the asset folder. Lua's `io.open`, `io.lines`, `loadfile` and
  `dofile` take names the same way), *list of X* (a sequence
  table; nil is an empty list), a class name (an object of that class or one derived from it). *(shared)* objects must have been made by a shared constructor or
  returned by the engine as shared.
- Result words: *flag 0/1* is an integer, not a boolean (in a condition both 0 and 1 are true:
  compare with `~= 0`). *(reference)* results refer to the engine's own object: changing them
  changes it, and they keep the object they were taken from alive. Class-typed results and
  properties are otherwise copies.
- Misuse raises a Lua error with the position of the calling line (wrong types, a missing
  `self` from `obj.method()`, unknown fields on assignment, calling an engine object in a state
  it does not allow). Reading an unknown field gives nil. A value outside what an engine call
  takes is an argument error saying what was expected: `bad argument #1 to 'set_fov' (degrees
  between 0 and 180 expected, got 200)`. A misspelt property or method is named with its class
  and, where one is close, the name meant: `KORRenderContext has no property 'bgcolor'; did you
  mean 'bg_color'?`, `KOROcularView has no method 'set_fv'; did you mean 'set_fov'?` (the
  method's form in the program's error report, where the failing line shows the object).
)";

// An empty table cell becomes one space, so the column stays in place in its row.
std::string cell(const std::string& text)
{
    return text.empty() ? " " : text;
}

// Strips spaces only, not tabs. For "  a b " the first and last hits are 2 and 4, so three
// characters are kept: "a b". Text made up of spaces gives "", since both searches then fail.
std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Cuts a comma-separated list into trimmed parts. It serves both the names in the notes and the
// types in the registrations, so the counts that Notes::find compares follow the same rules.
std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> parts;
    // Blank text and a lone "—" both mean no arguments. Without this test either would count as
    // one part.
    if (trim(list).empty() || list == "—")
        return parts;
    size_t start = 0;
    for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
        parts.push_back(trim(list.substr(start, comma - start)));
    // The loop pushes only what stands before a comma, so the last part is added here. "x, y"
    // pushes "x" at comma 1, then trims " y" to "y"; a trailing comma would leave an empty part
    // that still counts.
    parts.push_back(trim(list.substr(start)));
    return parts;
}

// What the notes say of one class or member: its argument names and one line.
struct Note {
    // Matched to the registered argument types by position, so their order matters.
    std::vector<std::string> names;
    std::string text;
    // Set by Notes::find on lookup and read by unused().
    bool used = false;
};

// The notes file: "Class(args): line" at the start of a line, "  member(args): line" under it,
// "#" for comments. Argument names are given wherever there are arguments.
struct Notes {
    std::map<std::string, Note> entries;   // "Class" and "Class.member"
    // One line of text per problem; main treats a non-empty string as failure.
    std::string problems;

    // Parses the whole file up front. An unreadable file is recorded as a problem and leaves no
    // entries, so each later lookup reports a missing note as well.
    explicit Notes(const std::string& path)
    {
        std::ifstream in(path);
        if (!in)
            problems += "cannot read '" + path + "'\n";
        std::string line, owner;
        // Skipped and rejected lines are counted too, so the number in a message is the real line
        // in the file.
        for (int number = 1; std::getline(in, line); ++number) {
            if (trim(line).empty() || trim(line)[0] == '#')
                continue;
            // A space in the first column is what makes a line a member; the depth of the indent
            // doesn't matter.
            const bool member = line[0] == ' ';
            // The first colon followed by a space ends the head, so the description may contain
            // more of them.
            const size_t colon = line.find(": ");
            if (colon == std::string::npos || (member && owner.empty())) {
                problems += path + ":" + std::to_string(number) + ": not 'name(arguments): text'\n";
                continue;
            }
            std::string head = trim(line.substr(0, colon));
            Note note;
            note.text = trim(line.substr(colon + 2));
            const size_t open = head.find('(');
            // For "set_scene(n)", size 12 with the parenthesis at 9, the names are the 12 - 9 - 2
            // = 1 character after it, "n", and the key shrinks to "set_scene". A head without
            // parentheses has no names.
            if (open != std::string::npos && head.back() == ')') {
                note.names = split(head.substr(open + 1, head.size() - open - 2));
                head = head.substr(0, open);
            }
            if (!member)
                owner = head;
            // Members are filed under the latest class line above them. A repeated key replaces
            // the earlier note.
            entries[member ? owner + "." + head : head] = note;
        }
    }

    // The note of `key`; a missing one, or one whose names do not match the argument count,
    // is a problem to fix in the notes.
    const Note* find(const std::string& key, const std::string& arguments)
    {
        auto it = entries.find(key);
        if (it == entries.end()) {
            problems += "no note for " + key + "\n";
            return nullptr;
        }
        // Marked before the count is compared, so a note with the wrong number of names isn't also
        // reported as unregistered.
        it->second.used = true;
        if (it->second.names.size() != split(arguments).size())
            problems += "the note for " + key + " names " + std::to_string(it->second.names.size()) +
                        " arguments, the registration has " + std::to_string(split(arguments).size()) + "\n";
        // Returned even when the counts differ, so callers can't assume one name per type. The
        // pointer stays valid because entries is not changed after construction.
        return &it->second;
    }

    // Meaningful only after every registration has been looked up; before that, notes still
    // waiting their turn would be listed.
    std::string unused() const
    {
        std::string text;
        for (const auto& [key, note] : entries)
            if (!note.used)
                text += "a note for " + key + ", which is not registered\n";
        return text;
    }
};

// "name: type" for every argument, in order.
std::string named_arguments(const std::string& types, const Note* note)
{
    std::vector<std::string> words = split(types);
    if (words.empty())
        return "—";
    std::string out;
    for (size_t k = 0; k < words.size(); ++k) {
        // Tolerates a missing note or one with too few names: the type is then written alone.
        // Types "number, number" with names x and y give "`x` number, `y` number".
        const bool named = note && k < note->names.size();
        out += (k ? ", " : "") + (named ? "`" + note->names[k] + "` " : std::string()) + words[k];
    }
    return out;
}

// Binds both APIs into a fresh state that runs no script. The active pointer is set before the
// first bind call and cleared before the state closes, so it doesn't outlast the recorder it
// refers to.
void record_registrations(luabind::ApiRecorder& recorder)
{
    luabind::ApiRecorder::active = &recorder;
    lua_State* L = luaL_newstate();
    bind_script_api(L);
    bind_app_api(L);
    luabind::ApiRecorder::active = nullptr;
    lua_close(L);
}

} // namespace

int main()
{
    // Twice: a class may name one registered after it, whose name the first pass learns.
    luabind::ApiRecorder recorder;
    record_registrations(recorder);
    // Empties just the class list, so the second pass doesn't list classes twice while the rest of
    // what the recorder learned is kept.
    recorder.classes.clear();
    record_registrations(recorder);

    Notes notes(LUA_API_NOTES);
    std::string out = PREAMBLE;
    int number = 0;
    for (const luabind::ApiClass& c : recorder.classes) {
        out += "\n## " + std::to_string(++number) + ". `" + c.name + "`\n\n";
        // Both positions are meaningful only when there is a constructor; the uses below test for
        // an empty string first. The types are what lies between the first "(" and the first ")".
        const size_t open = c.constructor.find('('), close = c.constructor.find(')');
        const std::string constructor_types =
            c.constructor.empty() ? "" : c.constructor.substr(open + 1, close - open - 1);
        // May be null. The walk goes on regardless, so later problems are still collected.
        const Note* about = notes.find(c.name, constructor_types);
        if (about)
            out += about->text + "\n\n";
        if (c.module) {
            out += "Module: a table of functions, called as `" + c.name + ".name(...)`.\n";
        } else {
            std::string constructor = "none";
            if (!c.constructor.empty()) {
                std::string names;
                // Both arms of the conditional yield a temporary vector, which the range-for keeps
                // alive for the loop. Without a note it is empty.
                for (const std::string& name : about ? about->names : std::vector<std::string>())
                    names += (names.empty() ? "" : ", ") + name;
                const std::string arguments = named_arguments(constructor_types, about);
                // For a class C taking one number named x this gives "`C(x)` (`x` number)", then
                // whatever the registration has after its closing parenthesis. Without names the
                // type list is left out.
                constructor = "`" + c.name + "(" + names + ")`" + (names.empty() ? "" : " (" + arguments + ")") +
                              c.constructor.substr(close + 1);
            }
            out += "Base: " + (c.base.empty() ? std::string("none") : "`" + c.base + "`") + ". Constructor: " +
                   constructor + ".\n";
        }
        if (c.members.empty()) {
            out += "\nNo members.\n";
            continue;
        }
        out += "\n| kind | name | arguments | result, type or value | what it does |\n|---|---|---|---|---|\n";
        for (const luabind::ApiMember& m : c.members) {
            const Note* note = notes.find(c.name + "." + m.name, m.arguments);
            // An empty string leaves the cell blank, whereas a recorded "—" comes back from
            // named_arguments as "—".
            const std::string arguments = m.arguments.empty() ? "" : named_arguments(m.arguments, note);
            out += "| " + m.kind + " | `" + m.name + "` | " + cell(arguments) + " | " + cell(m.result) + " | " +
                   cell(note ? note->text : "") + " |\n";
        }
    }
    // Read after the loop, when the lookups have added their problems and set the used marks.
    const std::string problems = notes.problems + notes.unused();
    if (!problems.empty()) {
        std::fprintf(stderr, "lua_api_doc: the notes and the registrations disagree:\n%s", problems.c_str());
        return 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
