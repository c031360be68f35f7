#pragma once

#include "view/ChooseFolder.h"

#include <string>
#include <utility>
#include <vector>

// Answers every folder question with answer ("" cancels) while it lives,
// and remembers the folder each question started in.
class ScriptedFolder
{
public:
    explicit ScriptedFolder(std::string answer)
        : m_previous(SetFolderChooser([this, answer](QWidget*, const std::string& initial) {
              asked.push_back(initial);
              return answer;
          }))
    {
    }
    ~ScriptedFolder() { SetFolderChooser(std::move(m_previous)); }
    ScriptedFolder(const ScriptedFolder&) = delete;
    ScriptedFolder& operator=(const ScriptedFolder&) = delete;

    std::vector<std::string> asked;

private:
    FolderChooser m_previous;
};
