#pragma once

#include <string>

class ImageInfo;
class IniFile;
class LogWriter;
class StudyInfo;

/// Takes the annotations of a viewer state file (".prs", ".prsa", ".pr1", ".pr1a") over into the
/// annotation files of a local study's images, and deletes those files again. Each stack
/// position of the state file names its images by study, series and image order; the images
/// are ordered again as the viewer ordered them, so that the state file's n-th image of a
/// position is the study's image it meant.
class StateFileAnnotations {
public:
    /// local: the local settings (the monitor layout); log may be null.
    StateFileAnnotations(const IniFile& local, LogWriter* log);

    /// Reads the state file and writes the annotations of the study's images; the count goes
    /// to the user. False only when the file cannot be read.
    bool loadStateFileAnnotations(StudyInfo& study, const std::string& path);
    /// The annotations of stack position index (from 0) taken over into the study's images.
    int loadStackAnnotations(StudyInfo& study, IniFile& state, int index);
    /// Deletes the annotation file of every image of the study; the count goes to the user.
    /// Returns the number of files found.
    int deleteAnnotations(StudyInfo& study);

    /// The annotation file of an image as the readers of the local store look for it: the
    /// file's folder and base name, ".", the frame number ("0" when empty), ".at5". Empty when
    /// the image has no file or its frame number is not digits.
    static std::string annotationFile(const ImageInfo& image);

    /// Annotation files that could not be written since the last loadStateFileAnnotations.
    int failedSaves() const { return m_failedSaves; }

private:
    /// Writes the image's annotations into its annotation file, replacing it.
    void saveImageAnnotations(ImageInfo& image);

    const IniFile& m_local;
    LogWriter* m_log;
    int m_failedSaves = 0;
};
