/*
 * Resolves relationship targets to part names and gives prefix-blind access to pugixml trees.
 * Resolved names have the plain form that TZipReader looks up; a part's text then goes through
 * parseXml, and child and attr walk the tree by local name, so x:row and row match alike. Nothing
 * is kept between calls: the nodes belong to the document passed in.
 */
#include "platform/spreadsheet/ZipPackage.h"

#include <cstring>
#include <vector>

#include "platform/spreadsheet/SheetCommon.h"

namespace spreadsheet_detail {

// The base folder must end with "/", as the two texts are simply joined: "xl/worksheets/" and
// "../media/a.xml" give "xl/media/a.xml". A target with a leading "/" ignores the base. A ".."
// with no segment left to drop returns false before out is touched.
bool resolvePartName(const std::string &baseFolder, const std::string &target, std::string &out) {
  std::string path = (!target.empty() && target[0] == '/') ? target.substr(1) : baseFolder + target;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start, end - start);
    if (seg == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  out.clear();
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return !out.empty();
}

const char *localName(const char *name) {
  const char *colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool parseXml(pugi::xml_document &doc, const std::string &text, const std::string &part, std::string &error,
              unsigned extraOptions) {
  // pugixml drops white space between elements even with parse_ws_pcdata
  // while parse_ws_pcdata_single is set too
  const unsigned whiteSpace = (extraOptions & pugi::parse_ws_pcdata) ? 0u : unsigned(pugi::parse_ws_pcdata_single);
  pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default | whiteSpace | extraOptions, pugi::encoding_auto);
  if (!result) {
    error = "The spreadsheet file is damaged: its part " + part + " is not valid XML (" + result.description() + ").";
    return false;
  }
  return true;
}

// The first child element with this local name.
pugi::xml_node child(pugi::xml_node node, const char *name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), name) == 0) return c;
  return {};
}

const char *attr(pugi::xml_node node, const char *name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (std::strcmp(localName(a.name()), name) == 0) return a.value();
  return "";
}

}  // namespace spreadsheet_detail
