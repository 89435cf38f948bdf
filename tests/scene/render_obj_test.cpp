/*
 * Checks how a tree of KORRenderObj nodes is released, both for a very deep chain and for a
 * subtree whose top is still held elsewhere.
 */
#include <memory>

#include <pthread.h>

#include <gtest/gtest.h>

#include "KORRenderObj.h"

namespace {

// Runs `body` on a thread with a small stack, where a recursion as deep as the work would
// overflow it; true when the thread finished.
bool runs_on_small_stack(void (*body)())
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Over 20000 levels, 262144 bytes leave about 13 each, too few for a call frame.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    const bool started =
        pthread_create(&thread, &attributes, [](void* work) -> void* {
            reinterpret_cast<void (*)()>(work)();
            return nullptr;
        }, reinterpret_cast<void*>(body)) == 0;
    pthread_attr_destroy(&attributes);
    // Joins only after a successful start, since otherwise thread was never set.
    return started && pthread_join(thread, nullptr) == 0;
}

TEST(RenderObj, ALongChainOfChildrenIsReleasedWithoutRecursion)
{
    EXPECT_TRUE(runs_on_small_stack([] {
        auto root = std::make_shared<KORRenderObj>();
        KORRenderObj* last = root.get();
        for (int i = 0; i < 20000; ++i) {
            auto child = std::make_shared<KORRenderObj>();
            last->add_child(child);
            // The raw pointer outlives child only because the parent holds a reference.
            last = child.get();
        }
        root.reset();
    }));
}

TEST(RenderObj, AChildOwnedElsewhereKeepsItsOwnChildren)
{
    auto parent = std::make_shared<KORRenderObj>();
    auto child = std::make_shared<KORRenderObj>();
    child->add_child(std::make_shared<KORRenderObj>());
    parent->add_child(child);
    // The local child still owns its node, so releasing the parent must not empty it.
    parent.reset();
    EXPECT_EQ(child->get_child_count(), 1);
}

} // namespace
