#include "xml/document_file.h"

bool ReadDocumentFile(std::u16string_view, uint32_t&, std::u16string& diagText,
                      std::u16string& text) {
  diagText.clear();
  text.clear();
  return false;
}
