/*
 * Covers the state rules of materials, lights and render objects, without a GL context. A material
 * carries a stale flag that tells when vertex colours need rewriting; the tests show which setters
 * raise it and that a clone starts with it cleared. For a render object they separate what a copy
 * shares or keeps from what it resets.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "KORGLMaterial.h"
#include "KORLight.h"
#include "KORRenderMesh.h"

namespace {

TEST(Material, OnlyADifferentColourMarksTheVertexColoursStale)
{
    KORGLMaterial m;
    // White leaves the flag clear on a fresh material because it is already the default colour.
    m.set_color({1, 1, 1, 1});
    EXPECT_FALSE(m.needs_update());
    m.set_color({0, 0.3f, 1, 1});
    EXPECT_TRUE(m.needs_update());
    m.set_needs_update(false);
    m.set_color({0, 0.3f, 1, 1});
    EXPECT_FALSE(m.needs_update());
    m.set_color({NAN, 0, 0, 1});
    EXPECT_TRUE(m.needs_update());
    m.set_needs_update(false);
    m.set_color({NAN, 0, 0, 1});
    EXPECT_TRUE(m.needs_update());   // NaN is never equal
}

TEST(Material, OpacityIsTheColoursAlpha)
{
    KORGLMaterial m;
    m.set_color({0.2f, 0.4f, 0.6f, 1});
    m.set_needs_update(false);
    // Changes the alpha alone and, unlike set_color, leaves the stale flag down.
    m.set_opacity(0.5f);
    EXPECT_EQ(m.get_color(), glm::vec4(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(m.get_opacity(), 0.5f);
    EXPECT_FALSE(m.needs_update());
}

TEST(Material, ACloneSharesShaderAndTextureButNotTheStaleFlag)
{
    auto m = std::make_shared<KORGLMaterial>();
    m->set_color({0, 1, 0, 1});
    m->set_lit(false);
    m->set_wireframe(true);
    // Setting a texture turns texturing on even when the pointer is null.
    m->set_texture(std::shared_ptr<KORGLTexture>());
    EXPECT_TRUE(m->get_textured());
    // Without a stale original, the clone's clear flag would prove nothing.
    ASSERT_TRUE(m->needs_update());
    auto copy = m->clone();
    EXPECT_FALSE(copy->needs_update());
    EXPECT_EQ(copy->get_color(), m->get_color());
    EXPECT_FALSE(copy->is_lit());
    EXPECT_TRUE(copy->get_wireframe());
    EXPECT_TRUE(copy->get_textured());
    EXPECT_EQ(copy->get_shader(), m->get_shader());
}

TEST(Light, DefaultsAreAWhiteAmbientLight)
{
    KORLight light;
    EXPECT_EQ(light.get_type(), KORLight::TYPE_AMBIENT);
    EXPECT_EQ(light.get_color(), glm::vec4(1));
    EXPECT_EQ(light.get_dir(), glm::vec3(0, 0, 1));
    EXPECT_EQ(light.get_intensity(), 1.0f);
}

TEST(RenderObj, ACopySharesTheAssetButStartsAnewInTheScene)
{
    KORRenderMesh original;
    auto material = std::make_shared<KORGLMaterial>();
    original.set_material(material);
    original.set_modules(1);
    original.set_sort_index(-4);
    original.set_scene_index(3);
    original.set_visible(false);
    // The z of 7 differs from the explicit sort index -4, so the copy's sort index tells which of
    // the two it uses.
    original.get_transform().set_translation({1, 2, 7});
    original.add_child(std::make_shared<KORRenderMesh>());
    original.set_has_normal_matrix(false);

    KORRenderMesh copy(original);
    EXPECT_EQ(copy.get_material(), material);
    EXPECT_EQ(copy.get_modules(), 0);
    EXPECT_EQ(copy.get_scene_index(), KORRenderObj::NO_SCENE_INDEX);
    EXPECT_EQ(copy.get_sort_index(), 7.0f);   // no explicit index: the translation z
    EXPECT_EQ(copy.is_visible(), 0);
    EXPECT_EQ(copy.get_child_count(), 1);
    // The same child object, not a duplicate: a change made through one parent shows under the
    // other.
    EXPECT_EQ(copy.get_child(0), original.get_child(0));
    EXPECT_FALSE(copy.get_has_normal_matrix());
    EXPECT_THROW(copy.get_child(1), std::out_of_range);
}

} // namespace
