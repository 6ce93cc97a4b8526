#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "annotclin/AntPictureBox.h"
#include "platform/os/RegularFile.h"

class CBitmapEx;

/// A picture file shown stretched into a rectangle on an image. Only the path and the
/// rectangle are stored; the picture is read when first needed and kept until the path or the
/// object is replaced. It follows the image's zoom and mirror but not its turn.
///
/// Reading is bounded: regular files only (a FIFO or a device would block the drawing), at most
/// kMaxPictureBytes, decoded within the picture decoder's allocation limit; Windows drive and
/// UNC paths are not read, with one WARNING line per path. A file that could not be read is
/// tried again at a later draw once it has changed.
class AntBitmap : public AntPictureBox {
public:
    /// The largest picture file read.
    static constexpr std::uint64_t kMaxPictureBytes = 64u << 20;

    /// The type factory passes an empty path and −1 (the natural size).
    explicit AntBitmap(std::string path = {}, int initialSize = -1);
    ~AntBitmap() override;

    std::unique_ptr<AntObject> clone() const override;
    std::string getTypeName() const override { return "bitmap"; }
    /// The box's keys and PATH.
    void saveIni(IniFile& ini, const std::string& section) const override;
    /// Never fails for a missing file: the picture is read at the next draw.
    bool loadIni(IniFile& ini, const std::string& section) override;
    void writeXml(ZubStream& stream) const override;
    void beginCreate(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void dragCreate(ImageInfo* image, platform::gfx::Point point, int step) override;
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    void mirror(int width) override;
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    virtual void copy(const AntBitmap& source, double factor, double dx, double dy);
    /// Whether both corners of the rectangle in effect, in the view, lie inside the box.
    virtual bool isInsideRect(ImageInfo* image, const platform::gfx::Rect& box) const;

    /// The rectangle with the drag in progress applied.
    platform::gfx::Rect getRect() const;
    void setRect(const platform::gfx::Rect& rect) { m_rect = rect; }
    const std::string& getPath() const { return m_path; }
    /// A new path; its picture is read at the next draw.
    void setPath(const std::string& path);
    /// Reads the picture when none is held; false when there is none to draw.
    bool ensurePicture();
    const CBitmapEx* getPicture() const { return m_picture.get(); }

    /// True for a path of another system's file names: a drive ("C:\") or a UNC share ("\\host").
    static bool isForeignPath(const std::string& path);

protected:
    bool hasPicture() const override { return m_picture != nullptr; }
    platform::gfx::Size pictureSize() const override;

private:
    void dropPicture();

    std::string m_path;
    std::unique_ptr<CBitmapEx> m_picture;
    int m_initialSize = -1;
    /// The state of the file when reading it last failed: it is not read again until it changes.
    std::optional<platform::FileStamp> m_failedFile;
    bool m_failedMissing = false;
};
