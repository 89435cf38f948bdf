/*
 * Collects noted paths in one list behind a mutex, which take() empties and disabling clears.
 */
#include "KORLoadedFiles.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
// Textures are decoded on worker threads, which note their files as they open them.
std::atomic<bool> g_enabled {false};
std::mutex g_lock;
std::vector<std::string> g_paths;
} // namespace

void KORLoadedFiles::set_enabled(bool enabled)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_enabled = enabled;
    if (!enabled)
        g_paths.clear();
}

void KORLoadedFiles::note(const std::string& path)
{
    if (!g_enabled || path.empty())
        return;
    std::lock_guard<std::mutex> hold(g_lock);
    // The linear search keeps first-noted order and drops repeats.
    if (std::find(g_paths.begin(), g_paths.end(), path) == g_paths.end())
        g_paths.push_back(path);
}

std::vector<std::string> KORLoadedFiles::take()
{
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> hold(g_lock);
    // Swapping under the lock hands over the whole list at once, so no path is lost between
    // copying and clearing.
    paths.swap(g_paths);
    return paths;
}
