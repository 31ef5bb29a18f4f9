// The resource directory of a PE image as a model: types, names, languages
// and the data of each, whose bytes stay where they are (a range of an open
// file) until the image is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file.h"
#include "pe/pe_image.h"

namespace kelvo {

// A resource type, name or language: a number or a UTF-16 name.
struct ResourceId {
  bool named = false;
  uint32_t number = 0;  // when not named
  std::u16string name;  // when named

  static ResourceId Number(uint32_t number) { return {false, number, {}}; }
  static ResourceId Name(std::u16string name) { return {true, 0, std::move(name)}; }
  // `text` as resource compilers store a name and FindResource looks it up:
  // ASCII letters in upper case.
  static ResourceId CompiledName(const std::string& text);

  // "24" or "\"DAT\"", for messages; a long name is cut short.
  std::string Describe() const;
  bool operator==(const ResourceId& other) const {
    return named == other.named && number == other.number && name == other.name;
  }
  // The order the loader's binary search needs: names first, by UTF-16
  // code units, then numbers.
  bool operator<(const ResourceId& other) const;
};

// A resource's bytes: a range of an open file, or bytes held here.
class ResourceBytes {
 public:
  static ResourceBytes InFile(File& file, int64_t offset, uint32_t size);
  static ResourceBytes Held(std::string bytes);

  uint32_t Size() const { return size_; }
  File* SourceFile() const { return file_; }  // null for held bytes
  int64_t Offset() const { return offset_; }
  const std::string& HeldBytes() const { return held_; }
  // All of them in memory; for small resources. Raises EReadError.
  std::string Load() const;

 private:
  File* file_ = nullptr;  // not owned
  int64_t offset_ = 0;
  uint32_t size_ = 0;
  std::string held_;
};

struct ResourceData {
  uint32_t code_page = 0;
  ResourceBytes bytes;
};

struct ResourceLanguage {
  ResourceId language;
  ResourceData data;
};

struct ResourceName {
  ResourceId name;
  std::vector<ResourceLanguage> languages;
};

struct ResourceType {
  ResourceId type;
  std::vector<ResourceName> names;
};

inline constexpr uint16_t kLanguageEnglishUS = 0x409;  // what windres gives by default

struct ResourceTree {
  std::vector<ResourceType> types;

  // The entry `name` of `type`, or null.
  const ResourceName* Find(const ResourceId& type, const ResourceId& name) const;
  // Makes `name` of `type` hold `data` in one language: the one it has now,
  // else `language`. Other names, types and languages stay as they are.
  void Put(const ResourceId& type, const ResourceId& name, uint16_t language, ResourceData data);
};

// Where the resource directory of `image` lies in its file: from its root
// to the end of its section's data there. Raises EBadImage when the image
// has no resources, or their directory lies outside the file.
struct ResourceDirectoryPlace {
  int64_t offset = 0;
  uint32_t size = 0;
};
ResourceDirectoryPlace ResourceDirectoryIn(const PeImage& image);

// Reads the resource directory of `image` from `file` (the file the image
// was read from); the data stay in the file. Raises EBadImage when the
// image has no resources or their directory is damaged, saying where.
ResourceTree ReadResourceTree(File& file, const PeImage& image);

// True when `image`, read from `source`, has the resource `name` of `type`
// in some language. Reads the root, that type's table and that name's only,
// so a lookup takes bounded work however the rest is made. Raises EBadImage
// when the image has no resources or a table on the way is damaged.
bool HasResource(ByteSource& source, const PeImage& image, const ResourceId& type,
                 const ResourceId& name);

}  // namespace kelvo
