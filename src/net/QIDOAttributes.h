#pragma once

#include <string>
#include <string_view>

#include <boost/property_tree/ptree_fwd.hpp>

class DicomJsonItem;
struct DicomJsonValue;
class ImageInfo;
class TreeItem;

/// Readers of the attribute values of QIDO-RS answers: DICOM JSON objects as items of a
/// DicomJsonAnswer, Native DICOM Model attribute elements as property trees, and the base64 of
/// inline thumbnails. Text is UTF-8 throughout, so values are stored as they arrive.

/// The decoded bytes; empty for a text that is not base64 (a missing "=" at the end is
/// forgiven, white space skipped).
std::string decodeBase64(std::string_view text);

/// The first value at the path ("00080020.Value": the attribute's tag, then "Value") of a DICOM
/// JSON object, when it has one.
const DicomJsonValue* firstJsonValue(const DicomJsonItem& object, std::string_view path);
/// Copies the first value at the path into the column or attribute; nothing when the object has
/// no value there.
void setColumnFromJson(TreeItem* item, int column, const DicomJsonItem& object, std::string_view path);
void setImageAttributeFromJson(ImageInfo* image, int attribute, const DicomJsonItem& object,
                               std::string_view path);

/// The first "Value" child of an attribute element whose "tag" is exactly the eight digits;
/// null for another tag, no tag or no value.
const boost::property_tree::ptree* firstXmlValue(const boost::property_tree::ptree& element,
                                                 const std::string& tag);
/// Copies that value into the column or attribute; nothing when there is none.
void setColumnFromXml(TreeItem* item, int column, const boost::property_tree::ptree& element,
                      const std::string& tag);
void setImageAttributeFromXml(ImageInfo* image, int attribute, const boost::property_tree::ptree& element,
                              const std::string& tag);
/// The "tag" of an attribute element; empty when it has none.
std::string xmlTag(const boost::property_tree::ptree& element);
/// A PersonName component group (Alphabetic, Ideographic or Phonetic) in the DICOM form:
/// family, given, middle, prefix and suffix joined with "^", empty trailing components left out.
std::string xmlPersonNameGroup(const boost::property_tree::ptree& group);
