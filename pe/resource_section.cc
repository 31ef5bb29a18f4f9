/*
 * Turns a resource tree into the layout of a section, then builds the part before the data on
 * demand. The constructor walks the tree, numbers tables, named ids and leaves by index, and
 * places each group behind the one before it. The Place steps hand on directory_size_ as a running
 * end, so their order is the order in the section. Directory writes out the stored offsets and
 * needs the section's address only for the data entries.
 */
#include "pe/resource_section.h"

#include <algorithm>
#include <numeric>

#include "pe/bytes.h"
#include "pe/resource_format.h"

namespace kelvo {
namespace {

constexpr uint32_t kDataAlignment = 8;
constexpr size_t kMaxEntriesPerTable = 0xffff;  // each count is 16 bits

// The items of one directory level, named ones first as the loader's
// search expects, each group in its given order.
template <class T>
std::vector<const T*> NamedFirst(const std::vector<T>& items, ResourceId T::*id) {
  std::vector<const T*> ordered;
  for (const T& item : items) ordered.push_back(&item);
  std::stable_partition(ordered.begin(), ordered.end(),
                        [&](const T* item) { return (item->*id).named; });
  return ordered;
}

}  // namespace

ResourceSectionLayout::ResourceSectionLayout(const ResourceTree& tree) {
  // The root is made first because PlaceTables puts table 0 at offset 0, where readers of the
  // directory start. Rows hold indexes, not pointers, since tables_ may move its elements as it
  // grows.
  size_t root = NewTable();
  for (const ResourceType* type : NamedFirst(tree.types, &ResourceType::type)) {
    size_t type_table = NewTable();
    AddRow(root, type->type, true, type_table);
    for (const ResourceName* name : NamedFirst(type->names, &ResourceName::name)) {
      size_t name_table = NewTable();
      AddRow(type_table, name->name, true, name_table);
      for (const ResourceLanguage* language :
           NamedFirst(name->languages, &ResourceLanguage::language)) {
        AddRow(name_table, language->language, false, leaves_.size());
        leaves_.push_back(&language->data);
      }
    }
  }
  PlaceTables();
  PlaceStrings();
  PlaceDataEntries();
  PlaceData();
}

size_t ResourceSectionLayout::NewTable() {
  tables_.emplace_back();
  return tables_.size() - 1;
}

void ResourceSectionLayout::AddRow(size_t table, const ResourceId& id, bool to_table,
                                   size_t target) {
  // Named and numbered rows count together here, so neither 16-bit count in the header can
  // overflow.
  if (tables_[table].rows.size() == kMaxEntriesPerTable)
    throw Exception("A resource directory cannot hold more than 65535 entries");
  size_t string = strings_.size();
  if (id.named) strings_.push_back(&id);
  tables_[table].rows.push_back({&id, string, to_table, target});
}

void ResourceSectionLayout::PlaceTables() {
  uint32_t offset = 0;
  // One type, one name and one language give three tables of 16 + 8 bytes, at 0, 24 and 48, and
  // the strings start at 72.
  for (Table& table : tables_) {
    table.offset = offset;
    offset += kDirectoryHeaderSize + kEntrySize * static_cast<uint32_t>(table.rows.size());
  }
  directory_size_ = offset;
}

void ResourceSectionLayout::PlaceStrings() {
  for (const ResourceId* id : strings_) {
    if (id->name.size() > 0xffff)
      throw Exception("A resource name is longer than 65535 characters");
    string_offsets_.push_back(directory_size_);
    // A 16-bit length, then the units with no terminator: "DAT" at 72 takes 2 + 6 bytes and ends
    // at 80.
    directory_size_ += 2 + 2 * static_cast<uint32_t>(id->name.size());
  }
}

void ResourceSectionLayout::PlaceDataEntries() {
  // Strings take an even number of bytes but may end at 78, which moves the data entries to 80.
  data_entries_offset_ = static_cast<uint32_t>(AlignUp(directory_size_, 4));
  directory_size_ = data_entries_offset_ + kDataEntrySize * static_cast<uint32_t>(leaves_.size());
}

void ResourceSectionLayout::PlaceData() {
  std::vector<size_t> order(leaves_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return leaves_[a]->bytes.Size() < leaves_[b]->bytes.Size();
  });
  leaf_data_offsets_.resize(leaves_.size());
  // From 200, data of 300, 5 and 40 bytes go to 248, 200 and 208, and size_ becomes 552. Equal
  // sizes keep their tree order. The offset is 64-bit because many 32-bit sizes can add up past 4
  // GB.
  uint64_t offset = AlignUp(directory_size_, kDataAlignment);
  for (size_t leaf : order) {
    leaf_data_offsets_[leaf] = offset;
    placements_.push_back({leaves_[leaf], offset});
    offset = AlignUp(offset + leaves_[leaf]->bytes.Size(), kDataAlignment);
  }
  size_ = offset;
}

std::vector<unsigned char> ResourceSectionLayout::Directory(uint32_t section_rva) const {
  // Zero-filled, so header and data entry fields not set below stay zero.
  std::vector<unsigned char> bytes(directory_size_);
  for (const Table& table : tables_) {
    unsigned char* header = &bytes[table.offset];
    auto named = std::count_if(table.rows.begin(), table.rows.end(),
                               [](const Row& row) { return row.id->named; });
    PutU16(header + 12, static_cast<uint16_t>(named));
    PutU16(header + 14, static_cast<uint16_t>(table.rows.size() - named));
    unsigned char* entry = header + kDirectoryHeaderSize;
    for (const Row& row : table.rows) {
      PutU32(entry, row.id->named ? kHighBit | string_offsets_[row.string] : row.id->number);
      // Subdirectory offsets carry the high bit and data entry offsets don't: a table at 24 is
      // written as 0x80000018.
      PutU32(entry + 4, row.to_table ? kHighBit | tables_[row.target].offset
                                     : data_entries_offset_ +
                                           kDataEntrySize * static_cast<uint32_t>(row.target));
      entry += kEntrySize;
    }
  }
  for (size_t i = 0; i < strings_.size(); ++i) {
    const std::u16string& name = strings_[i]->name;
    unsigned char* text = &bytes[string_offsets_[i]];
    PutU16(text, static_cast<uint16_t>(name.size()));
    for (size_t k = 0; k < name.size(); ++k) PutU16(text + 2 + 2 * k, name[k]);
  }
  for (size_t leaf = 0; leaf < leaves_.size(); ++leaf) {
    unsigned char* entry = &bytes[data_entries_offset_ + kDataEntrySize * leaf];
    PutU32(entry, static_cast<uint32_t>(section_rva + leaf_data_offsets_[leaf]));
    PutU32(entry + 4, leaves_[leaf]->bytes.Size());
    PutU32(entry + 8, leaves_[leaf]->code_page);
  }
  return bytes;
}

}  // namespace kelvo
