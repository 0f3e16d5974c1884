// Second layer of the camera client: the identified camera's record, its caches and the capability tables.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "CameraModel.h"
#include "CameraParameter.h"
#include "CompareInvert.h"
#include "KestroClientBase.h"

// Bits that the last Available::Is leaves behind: 1 model set held the parameter, 2 the version
// row too, 4 the register-118 row too.
extern std::uint32_t AvailableReason;

class KestroClientInherit1 : public KestroClientBase {
public:
    // The identified camera: seventeen 32-bit words, all 0 until the first identification.
    struct Camera {
        std::uint32_t modelCode = 0;       // CAMERA_MODEL (unknown codes become cmGENERIC)
        std::uint32_t firmwareVersion = 0; // page 3 register 123, or the family default
        std::uint32_t reg118 = 0;          // page 3 register 118 (firmware 52108 and above)
        std::uint32_t reg120 = 0;          // page 3 register 120, or 0
        std::uint32_t reg121 = 0;          // page 3 register 121, or 0
        std::uint32_t miniCamera = 0;      // register 26 reads 0xAAAA
        std::uint32_t reg80Bit1 = 0;       // register 80 AND 2
        std::uint32_t dayNight = 0;
        std::uint32_t subLineA = 0;
        std::uint32_t subLineB = 0;
        std::uint32_t subLineC = 0;
        std::uint32_t subLineCVariant = 0; // sub-line C with register 130 reading 333
        std::uint32_t baseLine = 0;
        std::uint32_t h264Capable = 0; // reported code ends in 5
        std::uint32_t multiSensor = 0;
        std::uint32_t multiSensorAlt = 0;
        std::uint32_t compactLine = 0;

        bool operator==(const Camera&) const = default;
    };

    // Which parameters a camera offers: a parameter is available only when the set of its model,
    // the version row at or below its firmware and the register-118 row at or below its reg118 all
    // hold it.
    class Available {
    public:
        using ParameterSet = std::map<CAMERA_PARAMETER, bool>;
        using ModelTable = std::map<std::uint32_t, ParameterSet>;
        using KeyedTable = std::map<std::uint32_t, ParameterSet, CompareInvert<std::uint32_t>>;

        Available();
        ~Available();
        bool Is(CAMERA_PARAMETER p, const Camera& camera) const;
        // Whether the model's own set holds p, firmware and register 118 aside.
        bool ModelHolds(CAMERA_PARAMETER p, std::uint32_t model) const;

        const ModelTable& Models() const { return models; }
        const KeyedTable& Versions() const { return versions; }
        const KeyedTable& Register118() const { return register118; }

    private:
        ModelTable models;
        KeyedTable versions;
        KeyedTable register118;
    };

    // Largest sensor width and height of each model.
    class SensorSizeMax {
    public:
        SensorSizeMax();
        std::uint32_t Width(const Camera& camera) const;
        std::uint32_t Height(const Camera& camera) const;
        const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>& Rows() const { return rows; }

    private:
        std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> rows;
    };

    // The flicker table: per mains index (0 for 50 Hz, 1 for 60 Hz) and model, each page 3 exposure-step
    // register with its flicker constant k and the blanking that the window width is padded with. A
    // register gets k / (width + blank), rounded; on multi-sensor cameras the register is r + sensor.
    class LightingCoefs {
    public:
        using Coefficient = std::pair<std::int32_t, std::int32_t>; // (k, blank)
        using RegisterMap = std::map<std::uint8_t, Coefficient>;
        using ModelMap = std::map<std::uint32_t, RegisterMap>;
        using Table = std::map<int, ModelMap>;

        LightingCoefs();
        ~LightingCoefs();

        bool Has(int mains, std::uint32_t model) const;
        // The model's registers under the mains index; Has must hold.
        const RegisterMap& Registers(int mains, std::uint32_t model) const;
        // trunc(k / (width + b) + 0.5), b being 900 with the fix flag set and the blank otherwise. A row
        // length of 0 or less (a negative cached width) has no exposure step: EVKParameterOutOfRange
        // with the lighting setter's sensor-width text.
        static std::int32_t Value(const Coefficient& coefficient, std::int32_t width, std::int32_t fix);
        const Table& Rows() const { return rows; }

    private:
        Table rows;
    };

    // Register values that the flicker registers were expected to hold, per mains index, model and
    // register. Built and released with the other tables; the client reads it nowhere.
    class LightingConformity {
    public:
        using Table = std::map<int, std::map<std::uint32_t, std::map<std::uint8_t, std::int32_t>>>;

        LightingConformity();
        ~LightingConformity();
        const Table& Rows() const { return rows; }

    private:
        Table rows;
    };

    // The process-wide tables built by KestroclientInitialize (built on first use if it has not run).
    static const Available& AvailableTable();
    static const SensorSizeMax& SensorSizeMaxTable();
    static const LightingCoefs& LightingCoefsTable();
    static const LightingConformity& LightingConformityTable();

    explicit KestroClientInherit1(std::int32_t userId);
    ~KestroClientInherit1() override;

    // Refreshes what depends on the identified model; runs at the end of every identification.
    virtual void UpdateGeometry();

    // Sensor window as the camera reports it; the complete client reads them over the register link.
    virtual long SensorWidth() = 0;
    virtual long SensorHeight() = 0;

    Camera GetCamera() const { return camera; }
    // The firmware version; EVKCameraUnknown "Version of camera is unknown" while it is 0.
    std::uint32_t Version() const;
    std::uint32_t Model() const { return camera.modelCode; }
    std::uint32_t IsDayNight() const { return camera.dayNight; }
    std::uint32_t IsSubLineA() const { return camera.subLineA; }
    std::uint32_t IsSubLineB() const { return camera.subLineB; }
    std::uint32_t IsSubLineC() const { return camera.subLineC; }
    std::uint32_t IsSubLineCVariant() const { return camera.subLineCVariant; }

protected:
    Camera camera;
    std::int32_t sensorLeft = 0;
    std::int32_t sensorTop = 0;
    std::int32_t sensorWidth = 0;
    std::int32_t sensorHeight = 0;
    std::int32_t blackWhiteLeft = 0;
    std::int32_t blackWhiteTop = 0;
    std::int32_t blackWhiteWidth = 0;
    std::int32_t blackWhiteHeight = 0;
    std::int32_t requestWidth = 0;
    std::int32_t requestHeight = 0;
    std::int32_t resolution = 0;
    std::int32_t quality = 0;
    std::int32_t shortExposures = 5;
    std::int32_t msResolution = 0; // imFULL, imHALF or imZOOM on a multi-sensor camera
    std::int32_t zoomed = 0;
    std::int32_t lighting = 0; // mains frequency in Hz
    std::int32_t lightingFix = 0;
    std::int32_t mdExtMode = -1; // -1 until read from the camera
    std::uint8_t mdMatrix[128] = {};
    std::uint8_t mdBuffer[128] = {};
    char registerText[6] = {};
};
