/*
 * Reads a PE image's resource directory into a tree, looks up single resources without reading the
 * whole directory, and edits the tree in memory. ResourceDirectoryIn finds the root and how many
 * bytes may be read from there; DirectoryReader goes down the levels from it, and its Bytes checks
 * a range before reading it. Leaves read from a file record only where their data lie, so that
 * File must stay open as long as the data are needed. Find and Put work on the tree alone.
 */
#include "pe/resource_tree.h"

#include <algorithm>
#include <set>

#include "base/messages.h"
#include "pe/bytes.h"
#include "pe/resource_format.h"

namespace kelvo {
namespace {

constexpr int kLevels = 3;  // type, name, language
constexpr const char* kLevelNames[kLevels] = {"type", "name", "language"};
constexpr size_t kMaxDescribedUnits = 64;  // longer names are cut short in messages

// Reads the directory tables, strings and data entries below the resource
// directory's root, each checked against the section's bounds.
class DirectoryReader {
 public:
  DirectoryReader(ByteSource& source, const PeImage& image) : source_(source), image_(image) {
    ResourceDirectoryPlace place = ResourceDirectoryIn(image);
    root_offset_ = place.offset;
    limit_ = place.size;
    budget_ = static_cast<uint64_t>(image.FileSize());
  }

  // The whole tree; the data stay in `data_file`, the file behind the source.
  ResourceTree Read(File& data_file) {
    ResourceTree tree;
    // Nested loops follow the fixed depth, so the file can't make the walk go deeper. Entries keep
    // the order they have in the file.
    for (const Entry& type : Directory(0, 0, "")) {
      std::string type_path = type.id.Describe();
      ResourceType node{type.id, {}};
      for (const Entry& name : Directory(type.target, 1, type_path)) {
        std::string name_path = type_path + "/" + name.id.Describe();
        ResourceName leaf{name.id, {}};
        for (const Entry& language : Directory(name.target, 2, name_path))
          leaf.languages.push_back(
              {language.id,
               Data(language.target, name_path + "/" + language.id.Describe(), data_file)});
        node.names.push_back(std::move(leaf));
      }
      tree.types.push_back(std::move(node));
    }
    return tree;
  }

  // Reads the root, the table of `type` and that of `name` only.
  bool Has(const ResourceId& type, const ResourceId& name) {
    // The search goes on when a type matches but lacks the name, so a second entry with the same
    // type is looked at too. A name whose language table is empty counts as absent.
    for (const Entry& t : Directory(0, 0, "")) {
      if (!(t.id == type)) continue;
      for (const Entry& n : Directory(t.target, 1, type.Describe()))
        if (n.id == name)
          return !Directory(n.target, 2, type.Describe() + "/" + name.Describe()).empty();
    }
    return false;
  }

 private:
  struct Entry {
    ResourceId id;
    uint32_t target;  // offset of the subdirectory or data entry
  };

  std::string Quoted() const { return "\"" + image_.FilePath() + "\""; }

  [[noreturn]] void Damaged(const std::string& what, uint32_t offset) const {
    throw EBadImage(Quoted() + ": damaged resource directory: " + what + " at offset " +
                    Hex(offset) + " of the resource section");
  }

  // Names and data are read or later copied once per entry; entries that
  // share them could make a small file cost gigabytes, so all of them
  // together may take no more bytes than the file has.
  void Spend(uint64_t count, const std::string& what, uint32_t offset) {
    // In a 1000-byte file, two entries that share 600 bytes fail at the second, as only 400 are
    // left.
    if (count > budget_)
      Damaged(what +
                  " is shared: the names and data of all entries come to more bytes than "
                  "the file has,",
              offset);
    budget_ -= count;
  }

  std::vector<unsigned char> Bytes(uint32_t offset, uint32_t count, const std::string& what) {
    // Compared by subtraction, since offset + count could wrap in 32 bits. With limit_ at 0x1000,
    // 16 bytes at 0xff8 fail because only 8 remain.
    if (offset > limit_ || count > limit_ - offset)
      Damaged(what + " runs past the section's end", offset);
    std::vector<unsigned char> bytes(count);
    if (!source_.ReadAt(root_offset_ + offset, bytes.data(), count))
      throw EBadImage("Cannot read " + Quoted());
    return bytes;
  }

  // The entries of the table at `offset`, at `level` of the tree; each
  // must lead to a subdirectory above the language level, to data there.
  std::vector<Entry> Directory(uint32_t offset, int level, const std::string& path) {
    std::string what = path.empty() ? "the root directory" : "the directory of " + path;
    // Refusing a second visit stops loops and keeps shared tables from multiplying the work. The
    // set lasts as long as the reader, so a reader serves one Read or one Has; another walk would
    // find the root already visited.
    if (!visited_.insert(offset).second) Damaged(what + " is shared with another entry", offset);
    std::vector<unsigned char> header = Bytes(offset, kDirectoryHeaderSize, what);
    // At most 131070 entries, so count * kEntrySize stays near 1 MB and can't overflow.
    uint32_t count = uint32_t{GetU16(&header[12])} + GetU16(&header[14]);
    std::vector<unsigned char> table =
        Bytes(offset + kDirectoryHeaderSize, count * kEntrySize, "the entries of " + what);
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t name_field = GetU32(&table[i * kEntrySize]);
      uint32_t target = GetU32(&table[i * kEntrySize + 4]);
      ResourceId id = Id(name_field);
      bool is_directory = (target & kHighBit) != 0;
      // Levels 0 and 1 need the high bit in target, level 2 must not have it. The level then tells
      // callers what a target leads to, and the bit can be dropped.
      if (is_directory != (level < kLevels - 1))
        Damaged(std::string("the ") + kLevelNames[level] + " " + id.Describe() + " of " +
                    (path.empty() ? "the root" : path) +
                    (is_directory ? " has a directory below the language level"
                                  : " holds data above the language level"),
                offset);
      entries.push_back({std::move(id), target & ~kHighBit});
    }
    return entries;
  }

  ResourceId Id(uint32_t name_field) {
    if (!(name_field & kHighBit)) return ResourceId::Number(name_field);
    uint32_t offset = name_field & ~kHighBit;
    std::vector<unsigned char> length = Bytes(offset, 2, "a name's length");
    // The length counts UTF-16 units, so a length of 3 reads 6 bytes.
    std::vector<unsigned char> units = Bytes(offset + 2, 2u * GetU16(length.data()), "a name");
    Spend(units.size(), "a name", offset);
    std::u16string name;
    for (size_t i = 0; i < units.size(); i += 2) name.push_back(GetU16(&units[i]));
    return ResourceId::Name(std::move(name));
  }

  ResourceData Data(uint32_t offset, const std::string& path, File& data_file) {
    std::vector<unsigned char> entry = Bytes(offset, kDataEntrySize, "the data entry of " + path);
    uint32_t size = GetU32(&entry[4]);
    // The entry's first field is an address in the loaded image, not an offset from the root, so
    // FileOffset has to turn it into a file position. The data themselves aren't read here.
    int64_t at = image_.FileOffset(GetU32(&entry[0]), size, "the data of resource " + path);
    Spend(size, "the data of resource " + path, offset);
    return {GetU32(&entry[8]), ResourceBytes::InFile(data_file, at, size)};
  }

  ByteSource& source_;
  const PeImage& image_;
  int64_t root_offset_ = 0;  // file offset of the root directory
  uint32_t limit_ = 0;       // bytes of the section from the root on
  uint64_t budget_ = 0;      // bytes names and data may still take
  std::set<uint32_t> visited_;
};

}  // namespace

ResourceId ResourceId::CompiledName(const std::string& text) {
  std::u16string name;
  // Each byte becomes one unit, with no UTF-8 decoding. Where char is signed, a plain char would
  // widen byte 0xe9 to 0xffe9 instead of 0x00e9.
  for (unsigned char c : text)
    name.push_back(static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  return Name(std::move(name));
}

std::string ResourceId::Describe() const {
  if (!named) return std::to_string(number);
  std::string text = "\"";
  for (char16_t unit : name.substr(0, kMaxDescribedUnits)) {
    if (unit >= 0x20 && unit < 0x7f) {
      text.push_back(static_cast<char>(unit));
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      text += escape;
    }
  }
  return text + (name.size() > kMaxDescribedUnits ? "...\"" : "\"");
}

bool ResourceId::operator<(const ResourceId& other) const {
  if (named != other.named) return named;
  return named ? name < other.name : number < other.number;
}

ResourceBytes ResourceBytes::InFile(File& file, int64_t offset, uint32_t size) {
  ResourceBytes bytes;
  bytes.file_ = &file;
  bytes.offset_ = offset;
  bytes.size_ = size;
  return bytes;
}

ResourceBytes ResourceBytes::Held(std::string held) {
  ResourceBytes bytes;
  // Taken before the move, which leaves held with unspecified contents.
  bytes.size_ = static_cast<uint32_t>(held.size());
  bytes.held_ = std::move(held);
  return bytes;
}

std::string ResourceBytes::Load() const {
  if (!file_) return held_;
  std::string bytes(size_, '\0');
  if (!ReadAt(*file_, offset_, bytes.data(), bytes.size())) throw EReadError(kStreamReadError);
  return bytes;
}

const ResourceName* ResourceTree::Find(const ResourceId& type, const ResourceId& name) const {
  // The scan needs neither sorted nor unique types. The pointer leads into the tree's vectors, so
  // a later Put may leave it dangling.
  for (const ResourceType& t : types) {
    if (!(t.type == type)) continue;
    for (const ResourceName& n : t.names)
      if (n.name == name) return &n;
  }
  return nullptr;
}

void ResourceTree::Put(const ResourceId& type, const ResourceId& name, uint16_t language,
                       ResourceData data) {
  // A plain scan finds an existing node whatever the order in the image; lower_bound only picks
  // the place for a new one, so sorted types stay sorted.
  auto t = std::find_if(types.begin(), types.end(),
                        [&](const ResourceType& node) { return node.type == type; });
  if (t == types.end()) {
    auto at = std::lower_bound(
        types.begin(), types.end(), type,
        [](const ResourceType& node, const ResourceId& id) { return node.type < id; });
    t = types.insert(at, ResourceType{type, {}});
  }
  auto n = std::find_if(t->names.begin(), t->names.end(),
                        [&](const ResourceName& node) { return node.name == name; });
  if (n == t->names.end()) {
    auto at = std::lower_bound(
        t->names.begin(), t->names.end(), name,
        [](const ResourceName& node, const ResourceId& id) { return node.name < id; });
    n = t->names.insert(at, ResourceName{name, {}});
  }
  // Copied out before clear destroys it. With 0x407 and 0x409 present in that order, 0x407 gets
  // the data and 0x409 is dropped.
  ResourceId kept =
      n->languages.empty() ? ResourceId::Number(language) : n->languages.front().language;
  n->languages.clear();
  n->languages.push_back({std::move(kept), std::move(data)});
}

ResourceDirectoryPlace ResourceDirectoryIn(const PeImage& image) {
  std::string quoted = "\"" + image.FilePath() + "\"";
  DataDirectory directory = image.Directory(kResourceDirectory);
  int index = directory.Present() ? image.SectionOf(directory.rva) : -1;
  if (index < 0) throw EBadImage(quoted + " has no resource section");
  const PeSection& section = image.Sections()[static_cast<size_t>(index)];
  // Usable bytes lie both in the file and in the mapped section, so the smaller size counts. With
  // raw_size 0x600, a mapped size of 0x5a4 and the root 0x100 into the section, 0x4a4 bytes are
  // left.
  uint32_t in_file = std::min(section.raw_size, section.MappedSize());
  uint32_t start = directory.rva - section.virtual_address;
  if (start >= in_file) throw EBadImage(quoted + ": its resource directory is not in the file");
  return {section.raw_offset + int64_t{start}, in_file - start};
}

ResourceTree ReadResourceTree(File& file, const PeImage& image) {
  // The tree's data refer to file, not to this local source, which may end with the call.
  FileByteSource source(file);
  return DirectoryReader(source, image).Read(file);
}

bool HasResource(ByteSource& source, const PeImage& image, const ResourceId& type,
                 const ResourceId& name) {
  // A new reader for each lookup starts with no visited tables and a full budget. When source
  // holds only part of the image, a table outside that part raises EBadImage.
  return DirectoryReader(source, image).Has(type, name);
}

}  // namespace kelvo
