// The contents of a resource section rebuilt from a tree, laid out as GNU
// ld lays out what windres gives it: the directory tables depth first,
// then the name strings, the data entries and the data, each datum aligned
// to 8 bytes. Only the part before the data is built in memory; the data
// are copied from their sources when the section is written.
#pragma once

#include <cstdint>
#include <vector>

#include "pe/resource_tree.h"

namespace kelvo {

class ResourceSectionLayout {
 public:
  struct Placement {
    const ResourceData* data;
    uint64_t offset;  // from the section's start
  };

  // Lays out `tree`, which must outlive this object.
  explicit ResourceSectionLayout(const ResourceTree& tree);

  // Bytes of the whole contents, a multiple of 8.
  uint64_t Size() const { return size_; }
  // Tables, strings and data entries: the section's first bytes, with the
  // data's addresses for a section at `section_rva`.
  std::vector<unsigned char> Directory(uint32_t section_rva) const;
  // The data after the directory: the smaller first, so that the directory
  // and every small resource sit together and a large payload comes last.
  const std::vector<Placement>& Data() const { return placements_; }

 private:
  struct Row {
    const ResourceId* id;
    size_t string;  // index into strings_, when the id is named
    bool to_table;
    size_t target;  // index into tables_ or leaves_
  };
  struct Table {
    uint32_t offset = 0;
    std::vector<Row> rows;
  };

  size_t NewTable();
  void AddRow(size_t table, const ResourceId& id, bool to_table, size_t target);
  void PlaceTables();
  void PlaceStrings();
  void PlaceDataEntries();
  void PlaceData();

  std::vector<Table> tables_;                // in depth-first order
  std::vector<const ResourceId*> strings_;   // named ids in the order met
  std::vector<uint32_t> string_offsets_;     // per string
  std::vector<const ResourceData*> leaves_;  // depth-first order
  uint32_t data_entries_offset_ = 0;
  uint32_t directory_size_ = 0;
  std::vector<Placement> placements_;
  std::vector<uint64_t> leaf_data_offsets_;  // per leaf
  uint64_t size_ = 0;
};

}  // namespace kelvo
