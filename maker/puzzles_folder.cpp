#include "maker/puzzles_folder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "formats/bmp_decoder.h"
#include "formats/container_format.h"
#include "maker/scaled_picture.h"

namespace {

// Thumbnails fit a square of this side.
constexpr int kThumbnailSide = 96;
// Text keys of a cached thumbnail: what the list shows besides the picture. No blank in
// them: the image reader takes a key with one for a description.
const char kPiecesKey[] = "JigsawPieces";
const char kSavedKey[] = "JigsawSaved";

// $variable, or fallback under the home folder when it is unset, empty or relative (as
// the base directory rules ask).
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + fallback;
}

bool IsContinuationByte(char c) {
    return (uint8_t(c) & 0xC0) == 0x80;
}

bool ReadAt(int fd, uint64_t offset, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = pread(fd, bytes, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// The cache's file for the puzzle as it is now: a change of size or time is a new name.
std::string CachePath(const std::string& cacheFolder, const std::string& path,
                      const struct stat& status) {
    const std::string key = path + '\0' + std::to_string(status.st_size) + '\0' +
                            std::to_string(status.st_mtim.tv_sec) + '.' +
                            std::to_string(status.st_mtim.tv_nsec);
    const QByteArray hash = QCryptographicHash::hash(QByteArray(key.data(), qsizetype(key.size())),
                                                     QCryptographicHash::Sha1);
    return cacheFolder + "/" + hash.toHex().toStdString() + ".png";
}

bool ReadCached(const std::string& cached, PuzzleEntry& entry) {
    QImageReader reader(QString::fromStdString(cached), "png");
    const QString pieces = reader.text(kPiecesKey);
    if (pieces.isEmpty()) return false;
    entry.pieces = pieces.toInt();
    entry.saved = reader.text(kSavedKey) == "1";
    entry.thumbnail = cached;
    return true;
}

} // namespace

QImage ScaledPicture(const std::vector<uint8_t>& bmp, int width, int height) {
    BmpLayout layout;
    if (!ParseBmp(bmp.data(), bmp.size(), layout)) return {};
    const std::unique_ptr<Bitmap> bitmap = DecodeBmp(bmp.data(), layout);
    if (!bitmap) return {};
    // Rows of 0x00RRGGBB, as the toolkit's 32-bit format holds them.
    const QImage image(bitmap->BitRow(0), bitmap->Width(), bitmap->Height(),
                       qsizetype(bitmap->Width()) * 4, QImage::Format_RGB32);
    const QSize fitted = image.size().scaled(width, height, Qt::KeepAspectRatio);
    // At its own size the toolkit would hand back the image that borrows the bitmap's
    // memory, which goes with the bitmap.
    return fitted == image.size()
               ? image.copy()
               : image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::string PuzzlesFolder() {
    return BaseFolder("XDG_DATA_HOME", ".local/share") + "/jigsaw/puzzles";
}

std::string ThumbnailFolder() {
    return BaseFolder("XDG_CACHE_HOME", ".cache") + "/jigsaw/thumbnails";
}

bool MakeFolder(const std::string& folder, std::string& why) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            why = "cannot make the folder '" + part + "': " + std::strerror(errno);
            return false;
        }
    }
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        why = "cannot make the folder '" + folder + "': it is not a folder";
        return false;
    }
    return true;
}

std::string SafePuzzleName(const std::string& name) {
    std::string safe;
    for (char c : name)
        safe += c == '/' || c == '\\' || uint8_t(c) < 0x20 || c == 0x7F ? '_' : c;
    const size_t first = safe.find_first_not_of(".- \t");
    safe.erase(0, first == std::string::npos ? safe.size() : first);
    safe.erase(safe.find_last_not_of(' ') + 1);
    if (safe.size() > kMaxPuzzleNameBytes) {
        size_t cut = kMaxPuzzleNameBytes;
        while (cut > 0 && IsContinuationByte(safe[cut]))
            --cut;
        safe.resize(cut);
        safe.erase(safe.find_last_not_of(' ') + 1);
    }
    return safe.empty() ? "puzzle" : safe;
}

std::string PuzzleNameOfPicture(const std::string& picturePath) {
    std::string name = picturePath.substr(picturePath.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return SafePuzzleName(name);
}

std::string FreePuzzlePath(const std::string& folder, const std::string& name) {
    const std::string safe = SafePuzzleName(name);
    struct stat status {};
    std::string path = folder + "/" + safe;
    for (int n = 2; lstat(path.c_str(), &status) == 0; ++n)
        path = folder + "/" + safe + " (" + std::to_string(n) + ")";
    return path;
}

bool ReadPuzzleEntry(const std::string& path, const std::string& cacheFolder, PuzzleEntry& entry) {
    entry = {};
    entry.path = path;
    entry.name = path.substr(path.find_last_of('/') + 1);
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    entry.modified = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    const std::string cached = CachePath(cacheFolder, path, status);
    if (ok && ReadCached(cached, entry)) {
        close(fd);
        return true;
    }
    // The trailer, the picture's file header and the record's header: nothing more than
    // the picture itself is read.
    const uint64_t size = uint64_t(status.st_size);
    std::array<uint8_t, kTrailerSize> trailer{};
    std::array<uint8_t, kPictureHeaderSize> pictureHeader{};
    std::array<uint8_t, kRecordMagic.size() + 2 + kRecordHeaderSize> head{};
    uint32_t offset = 0, pictureSize = 0;
    ok = ok && size > kTrailerSize && ReadAt(fd, size - kTrailerSize, trailer.data(), kTrailerSize);
    if (ok) offset = ReadTrailer(trailer);
    ok = ok && offset < size && ReadAt(fd, offset, pictureHeader.data(), pictureHeader.size()) &&
         ReadBmpFileSize(pictureHeader, pictureSize) &&
         uint64_t(offset) + pictureSize + head.size() <= size &&
         ReadAt(fd, uint64_t(offset) + pictureSize, head.data(), head.size()) &&
         std::equal(kRecordMagic.begin(), kRecordMagic.end(), head.begin());
    RecordHeader header;
    if (ok) {
        header = DecodeHeader(std::span<const uint8_t, kRecordHeaderSize>(
            head.data() + kRecordMagic.size() + 2, kRecordHeaderSize));
        ok = HeaderIsValid(header);
    }
    std::vector<uint8_t> bmp;
    if (ok) {
        bmp.resize(pictureSize);
        ok = ReadAt(fd, offset, bmp.data(), bmp.size());
    }
    close(fd);
    if (!ok) return false;
    entry.pieces = header.rows * header.columns;
    entry.saved = !header.fresh;
    QImage thumbnail = ScaledPicture(bmp, kThumbnailSide, kThumbnailSide);
    std::string why;
    if (!thumbnail.isNull() && MakeFolder(cacheFolder, why)) {
        thumbnail.setText(kPiecesKey, QString::number(entry.pieces));
        thumbnail.setText(kSavedKey, entry.saved ? "1" : "0");
        // Written aside and renamed, so that a listing never finds half a thumbnail.
        const std::string temp = cached + ".part";
        if (thumbnail.save(QString::fromStdString(temp), "png") &&
            rename(temp.c_str(), cached.c_str()) == 0)
            entry.thumbnail = cached;
        else
            unlink(temp.c_str());
    }
    return true;
}

std::vector<PuzzleEntry> ListPuzzles(const std::string& folder, const std::string& cacheFolder) {
    std::vector<PuzzleEntry> list;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return list;
    while (const dirent* item = readdir(dir)) {
        if (item->d_name[0] == '.') continue;
        PuzzleEntry entry;
        if (ReadPuzzleEntry(folder + "/" + item->d_name, cacheFolder, entry))
            list.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(list.begin(), list.end(), [](const PuzzleEntry& a, const PuzzleEntry& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
    });
    return list;
}
