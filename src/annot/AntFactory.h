#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AntObject;
class IniFile;

/// The type factory of the annotation files: the 66 type names that "TYPE" may hold, in their
/// fixed order, each with the creator its library registers. A creator gets the type name and
/// the section, so that the rows with two variants read their extra key ("COBB",
/// "CRATIO_TYPE") before choosing the class; it answers null to create nothing. The centre
/// line, which has no type name, registers its own creator.
///
/// Registration happens at start-up (the program's and the tests'), before any set loads.
class AntFactory {
public:
    using Creator = std::function<std::unique_ptr<AntObject>(const std::string& type, IniFile& ini,
                                                             const std::string& section)>;
    using CenterLineCreator = std::function<std::unique_ptr<AntObject>()>;

    /// The type names in the factory's order.
    static const std::vector<std::string>& typeNames();
    /// Puts the creator of a type in force (an empty one removes it); false for a name that is
    /// not a type name.
    static bool registerCreator(const std::string& type, Creator creator);
    static void registerCenterLine(CenterLineCreator creator);
    /// The object of the section's type name, not yet read; null for a name outside the table,
    /// a type whose library is not registered, or a creator that declines.
    static std::unique_ptr<AntObject> create(const std::string& type, IniFile& ini,
                                             const std::string& section);
    /// A new centre line; null while none is registered.
    static std::unique_ptr<AntObject> createCenterLine();
    /// Whether a type has a creator in force.
    static bool isRegistered(const std::string& type);
};
