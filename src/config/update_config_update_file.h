// One file of a release: what the configuration says about it, plus the two fields planning
// fills in (whether the installed copy is out of date, and where the new copy was downloaded).
#pragma once

#include <string>
#include <string_view>

class CUpdateConfig_UpdateFile {
 public:
  // Joins this entry to the File operation of the same name (compared ignoring case).
  std::u16string name;
  bool systemComponent = false;
  // Files of the updater itself are left alone by planning.
  bool updater = false;
  // Dot-separated version of the release's copy.
  std::u16string version;
  // Hexadecimal MD5 of the release's copy, compared ignoring case.
  std::u16string md5;
  // Stays true until planning finds the installed copy current.
  bool needUpdate = true;
  // Temporary file holding the downloaded copy; empty until a download succeeded.
  std::u16string downloadFile;

  void SetName(std::u16string_view text);
  void SetSystemComponent(std::u16string_view text);
  void SetUpdater(std::u16string_view text);
  void SetVersion(std::u16string_view text);
  void SetMd5(std::u16string_view text);
};
