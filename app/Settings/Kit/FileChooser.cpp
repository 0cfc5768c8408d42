/*
 * Keeps the two installed panel callbacks in one process-wide object. install replaces both
 * together, and the getters return references into it, empty functions until install has run.
 */
#include "Settings/Kit/FileChooser.h"

namespace {

struct FileChooserPanels {
    FileChooser::SaveFile saveFile;
    FileChooser::Folder folder;
};

FileChooserPanels &fileChooserPanels()
{
    static FileChooserPanels panels;
    return panels;
}

} // namespace

void FileChooser::install(SaveFile saveFile, Folder folder)
{
    fileChooserPanels() = FileChooserPanels{std::move(saveFile), std::move(folder)};
}

const FileChooser::SaveFile &FileChooser::saveFile()
{
    return fileChooserPanels().saveFile;
}

const FileChooser::Folder &FileChooser::folder()
{
    return fileChooserPanels().folder;
}
