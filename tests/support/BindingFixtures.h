// Small classes registered only by the binding tests: a polymorphic family for holders and
// downcasts, and a keeper that takes, returns and throws.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "KORAssert.h"
#include "core/Binding.h"

namespace fixtures {

// Goes up once for each Shape destroyed, copies and temporaries included, and nothing here sets it
// back to zero, so compare it before and after an action instead of with an absolute count.
inline int g_destroyed = 0;

struct Shape {
    Shape() = default;
    // Declaring this suppresses the implicit default constructor, hence the line above. A copy is
    // one more object, which adds its own count to g_destroyed when it dies.
    Shape(const Shape&) = default;
    virtual ~Shape() { ++g_destroyed; }
    // Virtual, so a Square reached through a Shape reference still answers "square"; get_sides is
    // not, and depends on the field that Square's constructor sets to 4.
    virtual std::string name() const { return "shape"; }
    int get_sides() const { return sides; }
    int sides = 0;
};

struct Square : Shape {
    Square() { sides = 4; }
    std::string name() const override { return "square"; }
    int corner_count() const { return 4; }
};

struct Circle : Shape {
    std::string name() const override { return "circle"; }
    float radius() const { return 1.5f; }
};

// Left out of register_fixtures on purpose of needs_unregistered, whose parameter then has a type
// the binding was never told about.
struct Unregistered {};

struct Keeper {
    std::vector<std::shared_ptr<Shape>> shapes;
    glm::vec3 position {1.0f, 2.0f, 3.0f};
    glm::vec4 color {0.0f, 0.0f, 0.0f, 1.0f};
    std::shared_ptr<Shape> favourite;
    std::string label = "none";

    void add(std::shared_ptr<Shape> s) { shapes.push_back(std::move(s)); }
    // Returns a new vector whose elements still share ownership: adding to the result leaves the
    // keeper alone, but changing a shape in it changes the keeper's shape too.
    std::vector<std::shared_ptr<Shape>> all() const { return shapes; }
    // Throws std::out_of_range when the keeper is empty. The reference owns nothing, so it is good
    // only while some shared_ptr holds the shape.
    Shape& first() { return *shapes.at(0); }
    // Writes through this reference change the keeper, whereas writes to the result of
    // copy_position do not.
    glm::vec3& get_position() { return position; }
    glm::vec3 copy_position() const { return position; }
    std::shared_ptr<Shape> none() const { return nullptr; }
    // 4294967295 does not fit a signed 32-bit integer, so a conversion that passes through one
    // shows up as a different number.
    unsigned int all_bits() const { return 0xffffffffu; }
    // Gives a number where truth gives a bool. The difference matters in Lua, where 0 counts as
    // true.
    unsigned char is_on(bool on) const { return on ? 1 : 0; }
    bool truth(bool value) const { return value; }
    int count(const std::vector<int>& values) const { return static_cast<int>(values.size()); }
    std::vector<float> halves(const std::vector<float>& values) const
    {
        std::vector<float> out;
        for (float v : values)
            out.push_back(v / 2);
        return out;
    }
    std::string echo(const std::string& text) const { return text; }
    void fail(const std::string& message) const { throw std::runtime_error(message); }
    // The condition holds only from 100 shapes up, so a keeper with fewer fails it.
    void misuse() const { KOR_ASSERT(shapes.size() > 99); }
    void needs_unregistered(const Unregistered&) const {}
    // The const covers the keeper, not the argument: a target with x at 1 comes back with x at 11.
    void move(glm::vec3& target) const { target.x += 10.0f; }
};

inline void register_fixtures(lua_State* L)
{
    using luabind::Held;
    luabind::Binding binding(L);
    binding.begin_class<Shape>("Shape")
        .constructor<Held::Value>()
        .method("name", &Shape::name)
        .method("get_sides", &Shape::get_sides)
        .property("sides", &Shape::sides)
        .end_class();
    binding.extend_class<Square, Shape>("Square")
        .constructor<Held::Shared>()
        .method("corner_count", &Square::corner_count)
        .end_class();
    binding.extend_class<Circle, Shape>("Circle").constructor<Held::Shared>().method("radius", &Circle::radius).end_class();
    binding.begin_class<Keeper>("Keeper")
        .constructor<Held::Shared>()
        .method("add", &Keeper::add)
        .method("all", &Keeper::all)
        .method("first", &Keeper::first)
        .method("get_position", &Keeper::get_position)
        .method("copy_position", &Keeper::copy_position)
        .method("none", &Keeper::none)
        .method("all_bits", &Keeper::all_bits)
        .method("is_on", &Keeper::is_on)
        .method("truth", &Keeper::truth)
        .method("count", &Keeper::count)
        .method("halves", &Keeper::halves)
        .method("echo", &Keeper::echo)
        .method("fail", &Keeper::fail)
        .method("misuse", &Keeper::misuse)
        .method("needs_unregistered", &Keeper::needs_unregistered)
        .method("move", &Keeper::move)
        .property("color", &Keeper::color)
        .property("favourite", &Keeper::favourite)
        .property("label", &Keeper::label)
        .end_class();
}

} // namespace fixtures
