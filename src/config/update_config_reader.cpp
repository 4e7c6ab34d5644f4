#include "config/update_config_reader.h"

#include <initializer_list>
#include <memory>
#include <utility>

#include "config/safe_relative_path.h"
#include "support/text_util.h"
#include "xml/xml_document.h"

namespace {

// Finds the first element of that name among the current level's remaining siblings and
// steps inside it.
bool FindAndEnter(CXmlDocument& doc, const char16_t* name) {
  return doc.FindNextElement(name) && doc.EnterElement();
}

// Loads the file and enters each level of the path in turn.
bool OpenSection(CXmlDocument& doc, std::u16string_view path,
                 std::initializer_list<const char16_t*> levels) {
  if (!doc.LoadFromFile(path)) return false;
  for (const char16_t* level : levels) {
    if (!FindAndEnter(doc, level)) return false;
  }
  return true;
}

// Steps into the current operation element and applies its first Operation child, if any,
// through fill; always leaves the document back on the operation element.
template <typename Fill>
void ReadOperationChild(CXmlDocument& doc, Fill&& fill) {
  if (!doc.EnterElement()) return;
  if (doc.FindNextElement(u"Operation")) fill(doc);
  // One step up either way: from the Operation child, or from before the first child.
  doc.LeaveElement();
}

// Builds the record for one child of UpdateOperation; null when the element is not an
// operation or names an unsafe path.
std::unique_ptr<IUpdateOperationConfig> ReadOperation(CXmlDocument& doc) {
  const std::u16string kind = doc.GetElementName();
  if (EqualsNoCase(kind, u"Process")) {
    auto record = std::make_unique<CUpdateConfig_Operation_Process>();
    record->SetName(doc.GetAttribute(u"name"));
    record->SetFile(doc.GetAttribute(u"file"));
    if (!IsSafeRelativePath(record->file)) return nullptr;
    ReadOperationChild(doc, [&](CXmlDocument& d) {
      record->SetMethod(d.GetAttribute(u"method"));
      record->SetPara(d.GetAttribute(u"para"));
      record->SetOperation(d.GetElementText());
    });
    return record;
  }
  if (EqualsNoCase(kind, u"File")) {
    auto record = std::make_unique<CUpdateConfig_Operation_File>();
    record->SetName(doc.GetAttribute(u"name"));
    if (!IsSafeRelativePath(record->name)) return nullptr;
    ReadOperationChild(doc, [&](CXmlDocument& d) {
      record->SetTarget(d.GetAttribute(u"target"));
      record->SetOverwrite(d.GetAttribute(u"overwrite"));
      record->SetOperation(d.GetElementText());
    });
    return record;
  }
  if (EqualsNoCase(kind, u"Registry")) {
    auto record = std::make_unique<CUpdateConfig_Operation_Registry>();
    ReadOperationChild(doc, [&](CXmlDocument& d) {
      record->SetRoot(d.GetAttribute(u"root"));
      record->SetType(d.GetAttribute(u"type"));
      record->SetFolder(d.GetAttribute(u"folder"));
      record->SetItem(d.GetAttribute(u"item"));
      record->SetValue(d.GetAttribute(u"value"));
      record->SetOperation(d.GetElementText());
    });
    return record;
  }
  if (EqualsNoCase(kind, u"Shortcut")) {
    auto record = std::make_unique<CUpdateConfig_Operation_ShortCut>();
    ReadOperationChild(doc, [&](CXmlDocument& d) {
      record->SetTarget(d.GetAttribute(u"target"));
      record->SetLink(d.GetAttribute(u"link"));
      record->SetIconIndex(d.GetAttribute(u"iconindex"));
      record->SetOperation(d.GetElementText());
    });
    return record;
  }
  return nullptr;
}

}  // namespace

bool ReadDownloadServers(std::u16string_view path, CUpdateConfig& config) {
  CXmlDocument doc;
  if (!OpenSection(doc, path, {u"UpdateConfig", u"Download", u"DownloadServer"})) return false;
  while (doc.FindNextElement(u"Server")) {
    auto server = std::make_unique<CUpdateConfig_DownloadServer>();
    server->SetNetworkType(doc.GetAttribute(u"network_type"));
    server->SetName(doc.GetAttribute(u"name"));
    server->SetEnable(doc.GetAttribute(u"enable"));
    server->SetUrl(doc.GetElementText());
    config.AddServer(std::move(server));
  }
  return true;
}

bool ReadUpdateFiles(std::u16string_view path, CUpdateConfig& config) {
  CXmlDocument doc;
  if (!OpenSection(doc, path, {u"UpdateConfig", u"Download", u"UpdateFile"})) return false;
  while (doc.FindNextElement(u"File")) {
    auto file = std::make_unique<CUpdateConfig_UpdateFile>();
    file->SetName(doc.GetAttribute(u"name"));
    // Planning joins this name to a folder and writes the download there.
    if (!IsSafeRelativePath(file->name)) return false;
    file->SetSystemComponent(doc.GetAttribute(u"systemcomponent"));
    file->SetUpdater(doc.GetAttribute(u"updater"));
    file->SetVersion(doc.GetAttribute(u"version"));
    file->SetMd5(doc.GetAttribute(u"md5"));
    config.AddFile(std::move(file));
  }
  return true;
}

bool ReadUpdateOperations(std::u16string_view path, CUpdateConfig& config) {
  CXmlDocument doc;
  if (!OpenSection(doc, path, {u"UpdateConfig", u"UpdateOperation"})) return false;
  while (doc.FindNextElement(static_cast<const char16_t*>(nullptr))) {
    std::unique_ptr<IUpdateOperationConfig> record = ReadOperation(doc);
    if (!record) return false;
    config.AddOperation(std::move(record));
  }
  return true;
}
