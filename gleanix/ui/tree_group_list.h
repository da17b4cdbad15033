// The node tree of the main window: groups and their nodes, two columns "Название" and
// "IP"; each item carries its own copy of the record it shows.
#pragma once

#include <wx/clntdata.h>
#include <wx/treelist.h>

#include <filesystem>
#include <string>

#include "core/nodes.h"

namespace gleanix {

template <typename T>
class treeNodeData : public wxClientData {
 public:
  explicit treeNodeData(T v) : value(std::move(v)) {}
  T value;
};

class treeGroupList : public wxTreeListCtrl {
 public:
  treeGroupList(wxWindow* parent, std::filesystem::path programFolder);

  // Reads the node list file into groups and shows it.
  void FillFromFile();
  // Shows groups again without reading the file.
  void Rebuild();
  // Writes the node list file from the items' payloads.
  bool SaveNodeList(std::string* err = nullptr);

  GroupList groups;
  // Why the node list file could not be read by the last FillFromFile (UTF-8, for the
  // user); empty when it was read or is missing.
  std::string readError;

 private:
  void ShowGroups();
  std::filesystem::path programFolder_;
};

}  // namespace gleanix
