#pragma once

// What the commands share: paths as typed made absolute, and a document
// opened, locked and saved the same way by each of them.

#include <memory>
#include <string>

class CLumigroveDoc;

std::string MakeAbsolute(const std::string& path);

// A path argument the command cannot do without; what names it in the
// message ("document path").
const std::string& RequirePath(const std::string& arg, const char* what);

bool PathExists(const std::string& path);

enum class Access { read, edit };

// Takes the document's lock for a command that changes it, so that another
// command can change it only before or after, never in between; reports a
// failure and returns false.
bool LockForEditing(CLumigroveDoc& doc, const std::string& path);

// Opens an existing document; nullptr after its failure was reported. A
// document opened to be edited stays locked until the command ends.
std::unique_ptr<CLumigroveDoc> OpenDocument(const std::string& file, Access access = Access::read);

// The exit status of saving the document where it was opened.
int Save(CLumigroveDoc& doc);
