// Always-on precondition checks for the whole engine, release builds included.
//
//   KOR_ASSERT(_program != shaderDefs::INVALID_SHADER);
//
// A failed check is a programming error: it prints the expression, the function and the
// source file on standard error and aborts, so the fault is seen where it happens instead of
// as a GL error or a crash frames later.
//
// While a KORAssertScope is open on the thread (the Lua binding opens one around every call
// from a script), a failed check throws KORAssertionError with the same text instead, so a
// script's misuse of an engine object becomes a script error rather than the end of the program.
//
// A precondition on a value the caller passes states what was expected instead, so a script
// gets Lua's own form of an argument error ("bad argument #1 to 'set_fov' (degrees between 0
// and 180 expected, got 200)"):
//
//   KOR_EXPECT_ARGUMENT(fov > 0.0f && fov < 180.0f, 1, "degrees between 0 and 180", fov);
//
// Positions count the C++ parameters from 1, as a script counts its arguments. An infinite or
// NaN value fails every such check, whatever the expression says of it: no range the engine
// states is meant to hold them, and comparisons would let an infinity through.
#pragma once

#include <stdexcept>
#include <string>

class KORAssertionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class KORAssertScope {
public:
    KORAssertScope();
    ~KORAssertScope();
    KORAssertScope(const KORAssertScope&) = delete;
    KORAssertScope& operator=(const KORAssertScope&) = delete;
};

class KORArgumentError : public std::invalid_argument {
public:
    KORArgumentError(int position, const std::string& why) : std::invalid_argument(why), _position(position) {}
    int position() const { return _position; }

private:
    int _position;
};

[[noreturn]] void kor_assert_failed(const char* expression, const char* function, const char* file, int line);

#define KOR_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : kor_assert_failed(#expr, __func__, __FILE__, __LINE__))

[[noreturn]] void kor_argument_failed(int position, const std::string& expected, const std::string& got,
                                      const char* function, const char* file, int line);
std::string kor_describe_value(double value);
bool kor_is_finite(double value);

#define KOR_EXPECT_ARGUMENT(expr, position, expected, value)                                                  \
    ((kor_is_finite(value) && (expr))                                                                          \
         ? static_cast<void>(0)                                                                                \
         : kor_argument_failed((position), (expected), kor_describe_value(value), __func__, __FILE__, __LINE__))

// A value whose only condition is to be a number at all.
#define KOR_EXPECT_FINITE(value, position, expected) KOR_EXPECT_ARGUMENT(true, position, expected, value)
