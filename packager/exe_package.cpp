// The EXE package written section by section: the unpacker's headers and sections copied, a
// resource section built anew at the end, the archive streamed into it from its file.
#include "packager/exe_package.h"

#include "base/raii.h"

#include <windows.h>
#include <winnt.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The archive is copied in blocks of this size: the only buffer that the archive passes.
constexpr DWORD kBlockSize = 1 << 20;
constexpr wchar_t kArchiveType[] = L"ARCHIVE";
constexpr wchar_t kArchiveName[] = L"DATA.ZIP";

uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// A resource type, name or language: a number, or a name as the image stores it.
struct ResourceKey {
    bool named = false;
    WORD id = 0;
    std::wstring name;
};

// Named entries come first, ordered by their text compared code unit by code unit (the
// loader searches them by binary search in that order; names are stored upper-case, as the
// resource functions look them up), then numbered entries by number.
struct KeyOrder {
    bool operator()(const ResourceKey& a, const ResourceKey& b) const
    {
        if (a.named != b.named) return a.named;
        if (!a.named) return a.id < b.id;
        return a.name < b.name;
    }
};

// One resource's bytes: inside the unpacker image, or the archive, which comes from its file.
struct ResourceData {
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    DWORD codePage = 0;
    bool archive = false;
};

using LanguageMap = std::map<ResourceKey, ResourceData, KeyOrder>;
using NameMap = std::map<ResourceKey, LanguageMap, KeyOrder>;
using TypeMap = std::map<ResourceKey, NameMap, KeyOrder>;

// The parts of a PE image that the package needs, checked against the image's size.
class PeImage {
public:
    PeImage(const BYTE* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Parse()
    {
        if (size_ < sizeof(IMAGE_DOS_HEADER)) return false;
        IMAGE_DOS_HEADER dos;
        memcpy(&dos, bytes_, sizeof dos);
        if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return false;
        ntOffset_ = (size_t)dos.e_lfanew;
        if (!Fits(ntOffset_, 4 + sizeof(IMAGE_FILE_HEADER))) return false;
        DWORD signature;
        memcpy(&signature, bytes_ + ntOffset_, 4);
        if (signature != IMAGE_NT_SIGNATURE) return false;
        memcpy(&file_, bytes_ + ntOffset_ + 4, sizeof file_);
        optionalOffset_ = ntOffset_ + 4 + sizeof(IMAGE_FILE_HEADER);
        // The fields up to CheckSum lie at the same places in the 32-bit and the 64-bit form;
        // the data directories follow the stack and heap sizes, which differ.
        WORD magic = 0;
        if (!Fits(optionalOffset_, 2)) return false;
        memcpy(&magic, bytes_ + optionalOffset_, 2);
        size_t countOffset;
        if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            countOffset = offsetof(IMAGE_OPTIONAL_HEADER64, NumberOfRvaAndSizes);
            directoryOffset_ = optionalOffset_ + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
        } else if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
            countOffset = offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes);
            directoryOffset_ = optionalOffset_ + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        } else {
            return false;
        }
        if (file_.SizeOfOptionalHeader < countOffset + 4 || !Fits(optionalOffset_, file_.SizeOfOptionalHeader))
            return false;
        DWORD directories;
        memcpy(&directories, bytes_ + optionalOffset_ + countOffset, 4);
        if (directories <= IMAGE_DIRECTORY_ENTRY_RESOURCE ||
            (directoryOffset_ - optionalOffset_) + directories * (uint64_t)sizeof(IMAGE_DATA_DIRECTORY) >
                file_.SizeOfOptionalHeader)
            return false;
        directories_ = directories;
        sectionOffset_ = optionalOffset_ + file_.SizeOfOptionalHeader;
        if (file_.NumberOfSections == 0 || !Fits(sectionOffset_, file_.NumberOfSections * sizeof(IMAGE_SECTION_HEADER)))
            return false;
        sections_.resize(file_.NumberOfSections);
        memcpy(sections_.data(), bytes_ + sectionOffset_, sections_.size() * sizeof(IMAGE_SECTION_HEADER));
        sectionAlignment_ = Field<DWORD>(offsetof(IMAGE_OPTIONAL_HEADER64, SectionAlignment));
        fileAlignment_ = Field<DWORD>(offsetof(IMAGE_OPTIONAL_HEADER64, FileAlignment));
        headersSize_ = Field<DWORD>(offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders));
        if (!PowerOfTwo(sectionAlignment_) || !PowerOfTwo(fileAlignment_) || headersSize_ > size_) return false;
        for (const IMAGE_SECTION_HEADER& s : sections_)
            if (s.SizeOfRawData && !Fits(s.PointerToRawData, s.SizeOfRawData)) return false;
        return true;
    }

    template <class T>
    T Field(size_t optionalField) const
    {
        T value;
        memcpy(&value, bytes_ + optionalOffset_ + optionalField, sizeof value);
        return value;
    }
    IMAGE_DATA_DIRECTORY Directory(int index) const
    {
        IMAGE_DATA_DIRECTORY d{};
        if ((DWORD)index < directories_) memcpy(&d, bytes_ + directoryOffset_ + index * sizeof d, sizeof d);
        return d;
    }
    // The section whose raw data hold [rva, rva + size), or -1.
    int SectionOf(uint64_t rva, uint64_t size) const
    {
        for (size_t i = 0; i < sections_.size(); ++i) {
            const IMAGE_SECTION_HEADER& s = sections_[i];
            if (rva >= s.VirtualAddress && rva + size <= (uint64_t)s.VirtualAddress + s.SizeOfRawData) return (int)i;
        }
        return -1;
    }
    // The bytes at rva, size of them lying in one section's raw data; null otherwise.
    const BYTE* At(uint64_t rva, uint64_t size) const
    {
        int i = SectionOf(rva, size);
        return i < 0 ? nullptr : bytes_ + sections_[i].PointerToRawData + (rva - sections_[i].VirtualAddress);
    }

    const BYTE* bytes_;
    size_t size_;
    size_t ntOffset_ = 0, optionalOffset_ = 0, directoryOffset_ = 0, sectionOffset_ = 0;
    DWORD directories_ = 0, sectionAlignment_ = 0, fileAlignment_ = 0, headersSize_ = 0;
    IMAGE_FILE_HEADER file_{};
    std::vector<IMAGE_SECTION_HEADER> sections_;

private:
    bool Fits(uint64_t offset, uint64_t size) const { return offset <= size_ && size <= size_ - offset; }
    static bool PowerOfTwo(DWORD v) { return v != 0 && (v & (v - 1)) == 0; }
};

// Reads the image's resource tree (type, name, language) into types. The tree lies in the
// section of the resource directory; data entries may point anywhere in the image.
class TreeReader {
public:
    TreeReader(const PeImage& image, DWORD rootRva, DWORD size) : image_(image), rootRva_(rootRva)
    {
        int section = image.SectionOf(rootRva, 0);
        if (section >= 0) {
            const IMAGE_SECTION_HEADER& s = image.sections_[section];
            // The directory's bytes from its start to the end of its section's raw data.
            limit_ = s.VirtualAddress + s.SizeOfRawData - rootRva;
            if (size && size < limit_) limit_ = size;
        }
    }

    bool Read(TypeMap* types)
    {
        return Directory(0, 0, [&](const ResourceKey& type, DWORD offset) {
            return Directory(offset, 1, [&](const ResourceKey& name, DWORD nameOffset) {
                return Directory(nameOffset, 2, [&](const ResourceKey& language, DWORD leaf) {
                    if (!Fits(leaf, sizeof(IMAGE_RESOURCE_DATA_ENTRY))) return false;
                    IMAGE_RESOURCE_DATA_ENTRY entry;
                    memcpy(&entry, Root() + leaf, sizeof entry);
                    const BYTE* bytes = image_.At(entry.OffsetToData, entry.Size);
                    if (!bytes && entry.Size) return false;
                    (*types)[type][name][language] = ResourceData{bytes, entry.Size, entry.CodePage, false};
                    return true;
                });
            });
        });
    }

private:
    const BYTE* Root() const { return image_.At(rootRva_, 0); }
    bool Fits(uint64_t offset, uint64_t size) const { return offset <= limit_ && size <= limit_ - offset; }

    // Calls visit(key, offset) for each entry of the directory at offset; levels 0 and 1 hold
    // subdirectories, level 2 data entries. Any other shape is refused.
    template <class Visit>
    bool Directory(DWORD offset, int level, Visit visit)
    {
        if (!Fits(offset, sizeof(IMAGE_RESOURCE_DIRECTORY))) return false;
        IMAGE_RESOURCE_DIRECTORY dir;
        memcpy(&dir, Root() + offset, sizeof dir);
        const uint64_t count = (uint64_t)dir.NumberOfNamedEntries + dir.NumberOfIdEntries;
        const DWORD first = offset + sizeof dir;
        if (!Fits(first, count * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY))) return false;
        for (uint64_t i = 0; i < count; ++i) {
            IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
            memcpy(&entry, Root() + first + i * sizeof entry, sizeof entry);
            ResourceKey key;
            if (entry.NameIsString) {
                if (!Fits(entry.NameOffset, 2)) return false;
                WORD length;
                memcpy(&length, Root() + entry.NameOffset, 2);
                if (!Fits(entry.NameOffset + 2ull, length * 2ull)) return false;
                key.named = true;
                key.name.resize(length);
                memcpy(&key.name[0], Root() + entry.NameOffset + 2, length * 2u);
            } else {
                key.id = entry.Id;
            }
            const bool subdirectory = entry.DataIsDirectory != 0;
            if (subdirectory != (level < 2)) return false;
            if (!visit(key, subdirectory ? entry.OffsetToDirectory : entry.OffsetToData)) return false;
        }
        return true;
    }

    const PeImage& image_;
    DWORD rootRva_;
    uint64_t limit_ = 0;
};

// The new resource section in memory: the tree, its strings and the unpacker's own resources,
// everything but the archive, which follows at archiveOffset.
struct SectionLayout {
    std::vector<BYTE> head;
    uint64_t archiveOffset = 0;
    uint64_t size = 0;   // head, padding and archive
};

void Put(std::vector<BYTE>* out, size_t at, const void* bytes, size_t size)
{
    memcpy(out->data() + at, bytes, size);
}

SectionLayout BuildSection(const TypeMap& types, DWORD sectionRva, DWORD archiveSize)
{
    // Directories first (the root, then every type's, then every name's), then the data
    // entries, then the name strings, then the data, each piece on an 8-byte boundary.
    const size_t dirHeader = sizeof(IMAGE_RESOURCE_DIRECTORY), dirEntry = sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
    size_t dirBytes = dirHeader + types.size() * dirEntry, leaves = 0, stringBytes = 0;
    auto stringSize = [](const ResourceKey& k) { return k.named ? 2 + 2 * k.name.size() : 0; };
    for (const auto& type : types) {
        dirBytes += dirHeader + type.second.size() * dirEntry;
        stringBytes += stringSize(type.first);
        for (const auto& name : type.second) {
            dirBytes += dirHeader + name.second.size() * dirEntry;
            stringBytes += stringSize(name.first);
            leaves += name.second.size();
            for (const auto& language : name.second) stringBytes += stringSize(language.first);
        }
    }
    const size_t entriesAt = dirBytes, stringsAt = entriesAt + leaves * sizeof(IMAGE_RESOURCE_DATA_ENTRY);
    size_t dataAt = (size_t)AlignUp(stringsAt + stringBytes, 8);
    for (const auto& type : types)
        for (const auto& name : type.second)
            for (const auto& language : name.second)
                if (!language.second.archive) dataAt = (size_t)AlignUp(dataAt + language.second.size, 8);

    SectionLayout layout;
    layout.head.assign(dataAt, 0);
    layout.archiveOffset = dataAt;
    layout.size = dataAt + (uint64_t)archiveSize;

    size_t nextDir = 0, nextEntry = entriesAt, nextString = stringsAt;
    size_t nextData = (size_t)AlignUp(stringsAt + stringBytes, 8);
    auto keyField = [&](const ResourceKey& k) -> DWORD {
        if (!k.named) return k.id;
        const DWORD at = (DWORD)nextString;
        const WORD length = (WORD)k.name.size();
        Put(&layout.head, nextString, &length, 2);
        Put(&layout.head, nextString + 2, k.name.data(), k.name.size() * 2);
        nextString += stringSize(k);
        return IMAGE_RESOURCE_NAME_IS_STRING | at;
    };
    // A directory of entries; child(i) gives the field that the i-th entry points at.
    auto writeDirectory = [&](size_t at, const auto& map, auto child) {
        IMAGE_RESOURCE_DIRECTORY dir{};
        for (const auto& item : map) (item.first.named ? dir.NumberOfNamedEntries : dir.NumberOfIdEntries)++;
        Put(&layout.head, at, &dir, sizeof dir);
        size_t i = 0;
        for (const auto& item : map) {
            DWORD fields[2] = {keyField(item.first), child(item.second)};
            Put(&layout.head, at + dirHeader + i++ * dirEntry, fields, sizeof fields);
        }
    };
    auto reserve = [&](size_t entries) {
        size_t at = nextDir;
        nextDir += dirHeader + entries * dirEntry;
        return at;
    };
    // Offsets are handed out breadth first, so that all directories of a level lie together.
    const size_t rootAt = reserve(types.size());
    std::vector<size_t> typeDirs, nameDirs;
    for (const auto& type : types) typeDirs.push_back(reserve(type.second.size()));
    for (const auto& type : types)
        for (const auto& name : type.second) nameDirs.push_back(reserve(name.second.size()));
    size_t t = 0, n = 0;
    writeDirectory(rootAt, types,
                   [&](const NameMap&) { return IMAGE_RESOURCE_DATA_IS_DIRECTORY | (DWORD)typeDirs[t++]; });
    t = 0;
    for (const auto& type : types) {
        writeDirectory(typeDirs[t++], type.second,
                       [&](const LanguageMap&) { return IMAGE_RESOURCE_DATA_IS_DIRECTORY | (DWORD)nameDirs[n++]; });
    }
    n = 0;
    for (const auto& type : types) {
        for (const auto& name : type.second) {
            writeDirectory(nameDirs[n++], name.second, [&](const ResourceData& data) {
                IMAGE_RESOURCE_DATA_ENTRY entry{};
                entry.Size = data.size;
                entry.CodePage = data.codePage;
                if (!data.archive) {
                    entry.OffsetToData = sectionRva + (DWORD)nextData;
                    if (data.size) Put(&layout.head, nextData, data.bytes, data.size);
                    nextData = (size_t)AlignUp(nextData + data.size, 8);
                } else {
                    entry.OffsetToData = sectionRva + (DWORD)layout.archiveOffset;
                }
                const DWORD at = (DWORD)nextEntry;
                Put(&layout.head, nextEntry, &entry, sizeof entry);
                nextEntry += sizeof entry;
                return at;
            });
        }
    }
    return layout;
}

// Writes through one handle and keeps the checksum of everything written.
class PackageWriter {
public:
    explicit PackageWriter(HANDLE file) : file_(file) {}
    bool Write(const void* bytes, size_t size)
    {
        checksum_.Add(bytes, size);
        DWORD written = 0;
        return WriteFile(file_, bytes, (DWORD)size, &written, nullptr) && written == size;
    }
    bool Zeros(uint64_t count)
    {
        static const BYTE zeros[4096] = {};
        while (count > 0) {
            const size_t n = count < sizeof zeros ? (size_t)count : sizeof zeros;
            if (!Write(zeros, n)) return false;
            count -= n;
        }
        return true;
    }
    uint32_t Checksum() const { return checksum_.Value(); }
private:
    HANDLE file_;
    ImageChecksum checksum_;
};

bool ReadArchiveSize(HANDLE archive, DWORD* size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(archive, &length)) return false;
    *size = (DWORD)length.QuadPart;
    return length.QuadPart > 0 && length.QuadPart <= 0xFFFFFFFFll;
}

}   // namespace

void ImageChecksum::Add(const void* bytes, size_t size)
{
    const BYTE* p = static_cast<const BYTE*>(bytes);
    // A byte adds its value shifted by its place in its 32-bit word; the folding at the end
    // turns the 32-bit sum into the 16-bit one (2^16 counts as 1 there).
    while (size > 0 && (length_ & 3)) {
        sum_ += (uint64_t)*p++ << (8 * (length_ & 3));
        ++length_;
        --size;
    }
    while (size >= 4) {
        uint32_t word;
        memcpy(&word, p, 4);
        sum_ += word;
        p += 4;
        size -= 4;
        length_ += 4;
    }
    while (size > 0) {
        sum_ += (uint64_t)*p++ << (8 * (length_ & 3));
        ++length_;
        --size;
    }
}

uint32_t ImageChecksum::Value() const
{
    uint64_t s = sum_;
    while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
    return (uint32_t)(s + length_);
}

int WriteExePackage(const void* imageBytes, size_t imageSize, const wchar_t* archivePath, const wchar_t* outPath,
                    ExeArchivePlace* place)
{
    PeImage image(static_cast<const BYTE*>(imageBytes), imageSize);
    if (!imageBytes || !image.Parse()) return kExeBadImage;

    TypeMap types;
    const IMAGE_DATA_DIRECTORY resources = image.Directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
    int resourceSection = -1;
    if (resources.VirtualAddress != 0) {
        resourceSection = image.SectionOf(resources.VirtualAddress, 0);
        TreeReader reader(image, resources.VirtualAddress, resources.Size);
        if (resourceSection < 0 || !reader.Read(&types)) return kExeBadImage;
    }

    UniqueHandle archive(CreateFileW(archivePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    DWORD archiveSize = 0;
    if (!archive.valid()) return kExeArchiveUnread;
    if (!ReadArchiveSize(archive.get(), &archiveSize)) return kExeTooLarge;
    ResourceKey type, name, neutral;
    type.named = name.named = true;
    type.name = kArchiveType;
    name.name = kArchiveName;
    types[type][name][neutral] = ResourceData{nullptr, archiveSize, 0, true};

    // Where the new resource section goes. The old one's RVAs stay valid either way:
    // - when it is the image's last section, in memory and in the file, nothing lies behind
    //   it, and the new section takes its place at the same RVA (its resources are copied
    //   into the new one, the old bytes are dropped);
    // - otherwise (as with the linker's .reloc behind .rsrc) sections after it hold code or
    //   relocation data at fixed RVAs: it stays where it is, unchanged, and the new section
    //   is appended after the last one, with the resource directory pointing there.
    std::vector<IMAGE_SECTION_HEADER> sections = image.sections_;
    size_t lastByRva = 0, lastInFile = 0;
    for (size_t i = 1; i < sections.size(); ++i) {
        if (sections[i].VirtualAddress > sections[lastByRva].VirtualAddress) lastByRva = i;
        if ((uint64_t)sections[i].PointerToRawData + sections[i].SizeOfRawData >
            (uint64_t)sections[lastInFile].PointerToRawData + sections[lastInFile].SizeOfRawData)
            lastInFile = i;
    }
    const bool replaceLast = resourceSection >= 0 && (size_t)resourceSection == lastByRva &&
                             (sections[lastByRva].SizeOfRawData == 0 || (size_t)resourceSection == lastInFile);
    IMAGE_SECTION_HEADER old{};
    if (replaceLast) {
        old = sections[lastByRva];
        sections.erase(sections.begin() + lastByRva);
    } else {
        // One more header must fit in front of the first section's data.
        uint64_t firstData = image.headersSize_;
        for (const IMAGE_SECTION_HEADER& s : sections)
            if (s.SizeOfRawData && s.PointerToRawData < firstData) firstData = s.PointerToRawData;
        if (image.sectionOffset_ + (sections.size() + 1) * sizeof(IMAGE_SECTION_HEADER) > firstData) return kExeNoRoom;
    }

    // Ends of what is kept, in memory and in the file.
    uint64_t virtualEnd = 0, fileEnd = image.headersSize_;
    for (const IMAGE_SECTION_HEADER& s : sections) {
        const DWORD extent = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
        virtualEnd = std::max<uint64_t>(virtualEnd,
                                        AlignUp((uint64_t)s.VirtualAddress + extent, image.sectionAlignment_));
        if (s.SizeOfRawData) fileEnd = std::max<uint64_t>(fileEnd, (uint64_t)s.PointerToRawData + s.SizeOfRawData);
    }
    if (replaceLast) virtualEnd = old.VirtualAddress;
    const uint64_t rawAt = AlignUp(fileEnd, image.fileAlignment_);
    if (virtualEnd > 0xFFFFFFFFull) return kExeTooLarge;

    SectionLayout layout = BuildSection(types, (DWORD)virtualEnd, archiveSize);
    const uint64_t rawSize = AlignUp(layout.size, image.fileAlignment_);
    const uint64_t imageEnd = AlignUp(virtualEnd + layout.size, image.sectionAlignment_);
    const DWORD oldInitialized = image.Field<DWORD>(offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfInitializedData));
    const uint64_t initialized = (uint64_t)oldInitialized - (replaceLast ? old.SizeOfRawData : 0) + rawSize;
    if (imageEnd > 0xFFFFFFFFull || rawAt + rawSize > 0xFFFFFFFFull || initialized > 0xFFFFFFFFull) return kExeTooLarge;

    IMAGE_SECTION_HEADER added{};
    memcpy(added.Name, ".rsrc", 5);
    added.Misc.VirtualSize = (DWORD)layout.size;
    added.VirtualAddress = (DWORD)virtualEnd;
    added.SizeOfRawData = (DWORD)rawSize;
    added.PointerToRawData = (DWORD)rawAt;
    // The flags of the unpacker's own resource section, as its linker set them.
    added.Characteristics = resourceSection >= 0 ? image.sections_[resourceSection].Characteristics
                                                 : IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
    sections.push_back(added);

    // The headers and every kept section, as they are in the image, with the fields changed.
    // Nothing behind the kept sections' data is carried over: a certificate would no longer
    // match the changed image and a symbol table serves only debuggers, so their pointers go.
    std::vector<BYTE> head(image.bytes_, image.bytes_ + fileEnd);
    auto set = [&](size_t at, const void* value, size_t size) { memcpy(head.data() + at, value, size); };
    IMAGE_FILE_HEADER fileHeader = image.file_;
    fileHeader.NumberOfSections = (WORD)sections.size();
    if (fileHeader.PointerToSymbolTable >= fileEnd) fileHeader.PointerToSymbolTable = 0, fileHeader.NumberOfSymbols = 0;
    set(image.ntOffset_ + 4, &fileHeader, sizeof fileHeader);
    const size_t optional = image.optionalOffset_;
    const DWORD sizeOfImage = (DWORD)imageEnd, sizeOfInitialized = (DWORD)initialized, zero = 0;
    set(optional + offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfImage), &sizeOfImage, 4);
    set(optional + offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfInitializedData), &sizeOfInitialized, 4);
    const size_t checksumAt = optional + offsetof(IMAGE_OPTIONAL_HEADER64, CheckSum);
    set(checksumAt, &zero, 4);
    const IMAGE_DATA_DIRECTORY resourceEntry = {added.VirtualAddress, (DWORD)layout.size};
    set(image.directoryOffset_ + IMAGE_DIRECTORY_ENTRY_RESOURCE * sizeof resourceEntry, &resourceEntry,
        sizeof resourceEntry);
    const IMAGE_DATA_DIRECTORY certificate = image.Directory(IMAGE_DIRECTORY_ENTRY_SECURITY);
    if (certificate.VirtualAddress >= fileEnd && image.directories_ > IMAGE_DIRECTORY_ENTRY_SECURITY) {
        const IMAGE_DATA_DIRECTORY none{};
        set(image.directoryOffset_ + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof none, &none, sizeof none);
    }
    // The section table, with the dropped section's header cleared when the table got shorter.
    std::vector<BYTE> table((image.sections_.size() > sections.size() ? image.sections_.size() : sections.size()) *
                                sizeof(IMAGE_SECTION_HEADER),
                            0);
    memcpy(table.data(), sections.data(), sections.size() * sizeof(IMAGE_SECTION_HEADER));
    set(image.sectionOffset_, table.data(), table.size());

    UniqueHandle out(CreateFileW(outPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) return kExeWriteFailed;
    PackageWriter writer(out.get());
    if (!writer.Write(head.data(), head.size()) || !writer.Zeros(rawAt - fileEnd) ||
        !writer.Write(layout.head.data(), layout.head.size()))
        return kExeWriteFailed;
    std::vector<BYTE> block(kBlockSize);
    for (DWORD left = archiveSize; left > 0;) {
        const DWORD want = left < kBlockSize ? left : kBlockSize;
        DWORD got = 0;
        if (!ReadFile(archive.get(), block.data(), want, &got, nullptr) || got != want) return kExeArchiveUnread;
        if (!writer.Write(block.data(), got)) return kExeWriteFailed;
        left -= got;
    }
    if (!writer.Zeros(rawSize - layout.size)) return kExeWriteFailed;

    // The checksum was summed with its own field as zero; it goes in last.
    const DWORD checksum = writer.Checksum();
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)checksumAt;
    DWORD written = 0;
    if (!SetFilePointerEx(out.get(), at, nullptr, FILE_BEGIN) ||
        !WriteFile(out.get(), &checksum, 4, &written, nullptr) || written != 4)
        return kExeWriteFailed;
    if (place) place->offset = rawAt + layout.archiveOffset, place->size = archiveSize;
    return kExeOk;
}
