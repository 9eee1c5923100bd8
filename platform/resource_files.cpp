#include "platform/resource_files.h"

#include <QFileInfo>
#include <QResource>
#include <QString>
#include <map>
#include <mutex>
#include <string>

namespace {

// Compressed resources are expanded once and kept, so that callers may hold on to the
// bytes; uncompressed ones point straight into the program's image.
struct ResourceCache {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> expanded;
    std::map<std::string, std::string_view, std::less<>> found;
};

ResourceCache& Cache() {
    static ResourceCache cache;
    return cache;
}

} // namespace

std::string_view ResourceBytes(std::string_view path) {
    ResourceCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    if (auto it = cache.found.find(path); it != cache.found.end()) return it->second;

    const QString name = QString::fromUtf8(path.data(), qsizetype(path.size()));
    QResource resource(name);
    if (!resource.isValid() || QFileInfo(name).isDir()) return {};
    std::string_view bytes;
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        bytes = std::string_view(reinterpret_cast<const char*>(resource.data()),
                                 size_t(resource.size()));
    } else {
        QByteArray data = resource.uncompressedData();
        if (data.isEmpty()) return {};
        std::string& kept =
            cache.expanded.emplace(std::string(path), std::string(data.constData(), data.size()))
                .first->second;
        bytes = kept;
    }
    cache.found.emplace(std::string(path), bytes);
    return bytes;
}
