// The camera list: one row per listed camera in MAC order, its ticks and selection.
#include "Unit1.h"

#include "controls/Text.h"

namespace {

// List cells pass through a conversion buffer of 64 UTF-16 units.
constexpr std::size_t kCellUnits = 64;

// Every list cell goes through this helper, so each cell's text shares the same kCellUnits
// conversion buffer.
std::u16string cell(const std::string& text)
{
    return controls::fromSystem(text, kCellUnits);
}

} // namespace

void TTntForm1::FillCameraList()
{
    // Clearing the list destroys its rows. Each camera's row pointer is nulled before rows are
    // added again, so that if AddCameraRow throws partway, the cameras it never reached have no
    // row and are skipped by UpdateCameraRow and CountCheckedCameras.
    TntListView1.clearItems();
    for (const Camera& camera : cameras)
        camera.row = nullptr;
    // Rows are added in set order, that is by MAC, since the MAC is the set's key.
    for (const Camera& camera : cameras)
        AddCameraRow(camera);
}

void TTntForm1::AddCameraRow(const Camera& camera)
{
    // The row pointer must be stored first, because UpdateCameraRow does nothing for a camera
    // without a row.
    camera.row = &TntListView1.addItem();
    UpdateCameraRow(camera);
}

void TTntForm1::UpdateCameraRow(const Camera& camera)
{
    if (!camera.row)
        return;
    const KestroClientInherit1::Camera& d = camera.description;
    camera.row->setCaption(cell(camera.MacText()));
    // The sub-items follow the column order set in the frame's constructor: Ip, Model, Version
    // (firmwareVersion), Proc (reg120), Net (reg121), Result.
    camera.row->setSubItems({cell(camera.IpText()),
                             cell(ModelName(d.modelCode, d.reg80Bit1, d.dayNight, d.subLineA, d.subLineB,
                                            d.subLineC, d.subLineCVariant)),
                             cell(std::to_string(d.firmwareVersion)), cell(std::to_string(d.reg120)),
                             cell(std::to_string(d.reg121)), cell(camera.result)});
}

// Linear search over the cameras by row pointer; a row that belongs to no camera raises
// controls::Exception "item not found".
const TTntForm1::Camera& TTntForm1::CameraOfItem(const controls::ListItem* row) const
{
    for (const Camera& camera : cameras)
        if (camera.row == row)
            return camera;
    throw controls::Exception("item not found");
}

void TTntForm1::UncheckAllCameras()
{
    for (const auto& row : TntListView1.items()) {
        row->setSelected(false);
        row->setChecked(false);
    }
}

std::uint32_t TTntForm1::CountCheckedCameras() const
{
    std::uint32_t count = 0;
    for (const Camera& camera : cameras)
        if (camera.row && camera.row->checked())
            ++count;
    return count;
}

void TTntForm1::ShowCameraIp(const Camera& camera)
{
    WriteIpOctets({camera.ip[0], camera.ip[1], camera.ip[2], camera.ip[3]});
}

void TTntForm1::TntListView1SelectItem(controls::ListItem& row, bool selected)
{
    // The tick follows the selection, so selecting a row ticks it and deselecting unticks it; only
    // a selection writes the camera's address into the octet fields.
    row.setChecked(selected);
    if (selected)
        ShowCameraIp(CameraOfItem(&row));
}

void TTntForm1::TntListView1Click()
{
    // Only the first ticked camera in MAC order is shown. ipFromList is 1 only while its address
    // is written, and is put back to 0 even when the write throws.
    for (const Camera& camera : cameras) {
        if (camera.row && camera.row->checked()) {
            ipFromList = 1;
            try {
                ShowCameraIp(camera);
            } catch (...) {
                ipFromList = 0;
                throw;
            }
            ipFromList = 0;
            return;
        }
    }
}

void TTntForm1::TntGroupBox1Enter()
{
    // Entering the IP group, except during the list's own write of an address, unticks and
    // deselects every row.
    if (ipFromList == 0)
        UncheckAllCameras();
}
