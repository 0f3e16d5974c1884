// The complete camera client: transfer hooks, identification, the image path and the parameter accessors.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "KestroCalculate.h"
#include "ParameterAccessors.h"

class KestroClient : public KestroCalculate {
public:
    // Number and payload length of the last TFTP data block shorter than the client's block size.
    class Packet {
    public:
        void Clear() { Set(0, 0); }
        void Set(std::uint32_t blockNumber, std::uint32_t payloadLength)
        {
            block = blockNumber;
            length = payloadLength;
        }
        std::uint32_t Block() const { return block; }
        std::uint32_t Length() const { return length; }

    private:
        std::uint32_t block = 0;
        std::uint32_t length = 0;
    };

    // Builds the lower layers with the user id, then the empty accessor maps, the request text and
    // the transfer time-out, then the Packet record and the image information, and fills the maps
    // from the parameter list as its last step. The destructor frees the Packet record, the
    // request text and the maps in that order before the lower layers go.
    explicit KestroClient(std::int32_t userId);
    ~KestroClient() override;

    // The parameter interface: every accessor under its parameter. The setter map holds 80 entries
    // (the read-only cpMS_IS_ZOOMED, cpSC_OPTO_INPUT and cpH264 have none), the getter map all 83;
    // a call through an entry is a call of the accessor itself.
    using SetterMap = std::map<CAMERA_PARAMETER, ParameterSetter>;
    using GetterMap = std::map<CAMERA_PARAMETER, ParameterGetter>;
    const SetterMap& Setters() const { return setters; }
    const GetterMap& Getters() const { return getters; }
    // Sets or reads a parameter by its number through the maps. A parameter that the camera does not
    // offer (the capability tables for its model, firmware and register 118) is refused with
    // EVKNotSupported naming the model code, the firmware, the parameter and the three tests that
    // held (1 model, 2 firmware, 4 register 118); a number outside the enumeration with
    // EVKParameterUnknown, a set of a read-only parameter with EVKNotSupported.
    void Parameter(CAMERA_PARAMETER p, long value);
    long Parameter(CAMERA_PARAMETER p);

    // Transfer hooks of every pool client.
    void OnTransferBegin(std::uint8_t direction) override;
    void OnWork(std::uint8_t direction, std::uint32_t block, std::uint32_t bytes) override;
    void OnTransferEnd(std::uint8_t direction) override;

    // Receive time-out applied during every transfer (500 ms at construction).
    void SetTransferTimeout(std::uint32_t ms) { transferTimeout = ms; }
    std::uint32_t TransferTimeout() const { return transferTimeout; }
    const Packet& LastShortBlock() const { return *packet; }

    // Identifies the camera that the client points at and returns a copy of its record. Chooses the
    // protocol (newer unless the first model read fails on the link) and the block size.
    Camera UpdateCamera();
    // Asks the camera to start over, then identifies it again.
    virtual void Reidentify();
    // Refills the sensor and black-white window caches from the camera.
    void UpdateSensorGeometry();

    // The bit of a sensor (0 to 3) in the per-sensor enable registers; EVKParameterUnknown otherwise.
    static long SensorMask(long index);

    // The camera link parameters, here in KestroClient.cpp: the camera's time-out and its repeat
    // count, the two fields of page 3 register 79 (multi-sensor cameras: 96). Each setter keeps the
    // other field as the camera holds it.
    long TimeoutOnCamera();
    void TimeoutOnCamera(long ms);
    long RepeatFromCamera();
    void RepeatFromCamera(long n);

    // Parameter accessors, in parameters/ by group (the file of each is named above it; the camera
    // link pair is above, in KestroClient.cpp): a setter takes the value and returns nothing, the
    // getter of the same name returns it (CameraParameter.h lists them all).

    // Image controls (parameters/ImageControls.cpp).
    // A picture control of one page 3 register per sensor: lo to hi (else "value is incorrect") stored
    // as value + offset in register single, on a multi-sensor camera in base + the selected sensor.
    struct PictureControl {
        const char* trace; // the setter's trace text
        long lo;
        long hi;
        std::uint8_t single;
        std::uint8_t base;
        long offset;
    };
    void Brightness(long value);
    long Brightness();
    void AutoExposition(long on);
    long AutoExposition();
    void Saturation(long value);
    long Saturation();
    void Sharpness(long value);
    long Sharpness();
    void Blue(long value);
    long Blue();
    void Red(long value);
    long Red();
    void Illumination(long value);
    long Illumination();
    void Roll(long angle);
    long Roll();
    // The extra register writes of a turned picture on firmware 50412 to 51718 (nonzero: 180).
    void RollOldFirmware(long angle);
    void Gamma(long exponent);
    long Gamma();
    void BinDay(long on);
    long BinDay();
    void BinNight(long on);
    long BinNight();
    void Bin1080p(long on);
    long Bin1080p();
    void PrivacyMaskEnabled(long value);
    long PrivacyMaskEnabled();

    // Exposure, lighting and flicker (parameters/Exposure.cpp).
    // Mains frequency, 50 or 60 Hz: every flicker register of the model gets its exposure step for the
    // cached window width, and the high byte of register 37 (multi-sensor: 241 + sensor) the frequency.
    void Lighting(long hz);
    long Lighting();
    // Low-light mode 0, 1, 2, 4 or 5 (the getter returns 3 for registers that match no mode); the
    // setter ends by re-applying the lighting with the cached frequency.
    void LowLightMode(long mode);
    long LowLightMode();
    void ExposureMode(long mode);
    long ExposureMode();
    // The exposure window, page 3 registers 74 to 77, kept inside the model's largest sensor.
    void ExposureWindowLeft(long x);
    long ExposureWindowLeft();
    void ExposureWindowTop(long y);
    long ExposureWindowTop();
    void ExposureWindowWidth(long width);
    long ExposureWindowWidth();
    void ExposureWindowHeight(long height);
    long ExposureWindowHeight();
    // Short exposures per frame, 1 to 80, in the low byte of register 37; the setter re-applies the
    // lighting.
    void ShortExposures(long count);
    long ShortExposures();
    // Lighting fix of the QSXGA pair (a longer blanking); no register, other models keep 0.
    void Lightingfix(long fix);
    long Lightingfix();
    // Highest night-trigger step of a low-light mode.
    static long MaxNightTrigger(long mode);
    // Lowers register 7 when register 4 times register 7 reaches 16384.
    void LimitExposureProduct();

    // Motion detection (parameters/MotionDetection.cpp). The zone-mask accessors pass a buffer's
    // address in the long: the setters take the caller's buffer (8 or 128 bytes), whose bytes are
    // bit-reversed in place as they are sent; the getters return the address of mdMatrix.
    void MdEnabled(long x);
    long MdEnabled();
    void MdMode(long x);
    long MdMode(); // 0 or 2
    void MdLevelThresh(long x);
    long MdLevelThresh();
    void MdTotalZones(long x);
    long MdTotalZones();
    void MdZoneSize(long x);
    long MdZoneSize();
    void MdExplosureSensitivity(long x);
    long MdExplosureSensitivity();
    void MdMatrix(long x);
    long MdMatrix();
    void MdDetail(long x);
    long MdDetail();
    // Extended mode (control bit 5), cached in mdExtMode, which the image path reads.
    void MdExtMode(long x);
    long MdExtMode();
    void MdMatrixExt(long x);
    long MdMatrixExt();

    // Iris and day/night (parameters/Iris.cpp).
    // The automatic iris, page 3 registers 81 to 101. Multi-sensor cameras have none; a setter also
    // refuses a model whose capability set lacks the parameter (EVKNotSupported), whose registers
    // belong to other parameters there.
    void IrisEnable(long on);
    long IrisEnable();
    // The reposition flag, bit 2 of register 81.
    long IrisReposEnable();
    void IrisSpeed(long speed);
    long IrisSpeed();
    void IrisGain(long gain);
    long IrisGain();
    // Reposition steps in half f-stops, 1 to 15, stored as 2^((x + 1) / 2).
    void IrisReposFStops(long steps);
    long IrisReposFStops();
    void IrisReposFStopsMin(long steps);
    long IrisReposFStopsMin();
    // Reposition and stable periods in seconds, 0 to 900.
    void IrisReposPeriod(long seconds);
    long IrisReposPeriod();
    void IrisReposStabPeriod(long seconds);
    long IrisReposStabPeriod();
    // Day/night switch: page 3 (the compact pair with registers and encodings of its own), or page 6
    // on multi-sensor cameras with day/night, which stays selected.
    void DayNightMode(long mode);
    long DayNightMode();
    void DayNightTriggerNight(long trigger);
    long DayNightTriggerNight();
    void DayNightTriggerDay(long trigger);
    long DayNightTriggerDay();

    // Multi-sensor cameras and the H.264 flag (parameters/MultiSensor.cpp).
    void MsNumberOfSensor(long number);
    long MsNumberOfSensor();
    void MsChannelEnable(long on);
    long MsChannelEnable();
    void MsFullResEnable(long on);
    long MsFullResEnable();
    void MsZoomWinEnable(long on);
    long MsZoomWinEnable();
    void MsOneShotEnable(long on);
    long MsOneShotEnable();
    long MsIsZoomed();
    void MsQuadMode(long on);
    long MsQuadMode();
    long H264();
    void MsBitRate(long rate);
    long MsBitRate();
    void MsEquBrightness(long on);
    long MsEquBrightness();
    void MsEquColor(long on);
    long MsEquColor();

    // The mini camera's inputs and outputs (parameters/SmallCamera.cpp).
    void ScEnabled(long on);
    long ScEnabled();
    void ScStrobe(long on);
    long ScStrobe();
    void ScAlwaysSend(long on);
    long ScAlwaysSend();
    void ScOutputHigh(long on);
    long ScOutputHigh();
    void ScOutputLow(long on);
    long ScOutputLow();
    long ScOptoInput();

    // Geometry windows and the nominal image size (parameters/Geometry.cpp); the resolution, the
    // qualities, the two switches and the block size (parameters/ImageSettings.cpp).
    // The sensor window (page 3 registers 70 to 73; firmware before 51617 keeps width and height + 7
    // in page 4 registers 4 and 3; multi-sensor cameras keep corners, 212 to 215 or at half
    // resolution 216 to 219 in two-pixel units). Position setters range-test, size setters clamp;
    // both keep the window inside the model's largest sensor on its alignment grid, moving the
    // partner edge where needed.
    void SensorLeft(long left);
    long SensorLeft();
    void SensorTop(long top);
    long SensorTop();
    void SensorWidth(long width);
    long SensorWidth() override;
    void SensorHeight(long height);
    long SensorHeight() override;
    // The black-and-white window of the compact pair, registers 81 to 84, inside 1280 x 1024.
    void SensorBlackWhiteLeft(long left);
    long SensorBlackWhiteLeft();
    void SensorBlackWhiteTop(long top);
    long SensorBlackWhiteTop();
    void SensorBlackWhiteWidth(long width);
    long SensorBlackWhiteWidth();
    void SensorBlackWhiteHeight(long height);
    long SensorBlackWhiteHeight();
    // The request window inside the sensor window: corners in registers 103 to 106 (multi-sensor:
    // those of the selected resolution, written as given).
    void RequestLeft(long left);
    long RequestLeft();
    void RequestTop(long top);
    long RequestTop();
    void RequestWidth(long width);
    long RequestWidth();
    void RequestHeight(long height);
    long RequestHeight();
    // Register 108 on a single-sensor camera; imFULL, imHALF or imZOOM kept in the client otherwise.
    void Resolution(long regime);
    long Resolution();
    // The camera's JPEG quality, 1 to 21, in register 107.
    void Quality(long quality);
    long Quality();
    // The quality index of the full, half and zoom regimes (multi-sensor: registers 237 to 239).
    void QualityFull(long quality);
    long QualityFull();
    void QualityHalf(long quality);
    long QualityHalf();
    void QualityZoom(long quality);
    long QualityZoom();
    // Kept in the client only.
    void DoubleScan(long value);
    long DoubleScan();
    void PerCentImageRectangle(long on);
    long PerCentImageRectangle();
    // The TFTP block size of every transfer, 1450 or 2904.
    void RequestedBlockSize(long size);
    long RequestedBlockSize();
    // The nominal image size, within the model's largest sensor.
    void Width(long width);
    long Width();
    void Height(long height);
    long Height();
    // A quality value clamped into 1 to 21.
    static long ClampQuality(long quality);
    // Alignment of one axis of a window inside 0 to max. When a position is set: the position to its
    // grid, the size shrunk to fit, then to its grid (one step less if that went past max). When a
    // size is set: the size to its grid, the position moved back to fit, then to its grid (one step
    // less if that went past max).
    static void AlignPositionThenSize(std::int32_t max, std::int32_t positionStep, std::int32_t sizeStep,
                                      std::int32_t& position, std::int32_t& size);
    static void AlignSizeThenPosition(std::int32_t max, std::int32_t positionStep, std::int32_t sizeStep,
                                      std::int32_t& position, std::int32_t& size);

private:
    // The accessor maps (declared before the image state and the Packet record, which are built after
    // them and freed before them).
    SetterMap setters;
    GetterMap getters;
    void FillAccessorMaps();

    // The steps of UpdateCamera, in its order; ReadFirmwareRegisters returns the version in force.
    void ClearIdentification();
    void ProbeModelCode();
    void ReadBlockSizeAndFamily();
    void ReadFirmwareAndVariants();
    std::uint32_t ReadFirmwareRegisters();
    void ReadIdentificationCaches();
    void ReadLightingAndSetCameraLink(std::uint32_t version);

public:
    // image path
    // The stream that receives every image (not owned); it must be set before the first ImageDefault.
    void SetImageStream(class GBaseMemoryStream* stream) { imageStream = stream; }
    // Requests one image into the image stream and completes it: type 0 is a JPEG picture (1105-byte
    // header, checksum), type 1 an H.264 frame (parameter sets, start code, access unit delimiter). For
    // an H.264 request *iframe says whether an I-frame is asked for and holds the trailer's I-frame
    // flag on return (a null pointer counts as 0).
    void ImageDefault(std::uint8_t type, std::int32_t sequence, std::int32_t* iframe);
    // MAC address of the last parsed trailer; all zero when the last request's trailer held none.
    const std::uint8_t* TrailerMac() const { return trailerMac; }
    // The first bytes (at most 1024) of the last parsed trailer.
    const std::uint8_t* TrailerCopy() const { return trailerCopy; }
    std::uint32_t TrailerCopyLength() const { return trailerCopyLength; }
    // The file name of the last image request ("image?" or "h264?ssn=N;iframe=F;").
    const std::string& ImageRequest() const { return imageRequest; }
    // One of the ten H.264 models (codes ending in 5).
    bool IsH264Model() const;
    // Clears the trailer MAC and the trailer copy.
    void ResetImageInfo();

protected:
    void BuildImageRequest(std::uint8_t type, std::int32_t sequence, std::int32_t iframe);
    void FinishImage(std::uint8_t type, std::int32_t* iframe);
    // Parses the trailer of trailerLength bytes at stream offset trailerOffset; true when it held the
    // window and quality that describe a multi-sensor picture.
    bool ParseTrailer(std::uint8_t type, std::uint32_t trailerOffset, std::uint32_t trailerLength);
    // Parameter sets for the trailer's window into a 30-byte buffer; returns the bytes written.
    std::int32_t BuildH264Header(const std::uint8_t* trailer, std::uint8_t* buffer);

    class GBaseMemoryStream* imageStream = nullptr;
    std::int32_t dataOffset = 0;
    std::uint8_t trailerMac[6] = {};
    std::uint8_t trailerCopy[1024] = {};
    std::uint32_t trailerCopyLength = 0;
    std::string imageRequest;

public:
    // end image path

protected:
    std::uint32_t transferTimeout;
    std::unique_ptr<Packet> packet;

private:
    // Helpers of the parameter groups, in the groups' order.

    // Register access of every group (RegisterAccess.cpp).
    // Refuses a value outside lo to hi with the setter's own words; the whole long is tested, so that
    // a 64-bit value is never cut to 32 bits before it.
    static void CheckRange(long value, long lo, long hi, const char* refusal);
    // A setter's long as the 32-bit value that RegisterSet takes. RegisterSet refuses a value outside
    // 0 to 65535 before anything is sent; a long beyond 32 bits is refused here, in the same words,
    // since cut to 32 bits it could land inside that range (2^32 + 3 would be written as 3).
    static std::int32_t RegisterValue(long value);
    // Selects the page, then read-modify-write of one register: the field of mask cleared and bits
    // (within mask) put in, the other bits as read.
    void WriteField(std::int32_t page, std::uint8_t reg, std::uint32_t mask, std::uint32_t bits);
    // The same for a flag: the bits of mask set when on is nonzero, cleared when it is 0.
    void WriteBits(std::int32_t page, std::uint8_t reg, std::uint32_t mask, long on);
    // A per-sensor register: base + the selected sensor on a multi-sensor camera, else single.
    std::uint8_t SensorRegister(std::uint8_t single, std::uint8_t base) const;

    // Image controls.
    // Single-sensor camera whose firmware is before 50412 (the older register encodings).
    bool OlderEncoding() const;
    void WriteControl(const PictureControl& control, long value);
    long ReadControl(const PictureControl& control);

    // Exposure, lighting and flicker.
    std::uint8_t ExposureCountRegister() const;
    std::array<std::uint8_t, 3> LowLightRegisters() const;
    void ExposureWindow(long value, std::uint8_t reg, long (KestroClient::*partner)(), bool across,
                        const char* refusal);

    // Motion detection.
    std::uint32_t MdRead(std::uint8_t single, std::uint8_t multi);
    void MdWrite(std::uint8_t single, std::uint8_t multi, std::uint32_t mask, std::uint32_t bits);
    int MdExtendedMatrixPage() const;
    long MdExtendedMatrixBase() const;

    // Iris and day/night.
    void IrisSetterSupport(const char* name, CAMERA_PARAMETER parameter, long value) const;
    void IrisGetterSupport(const char* name) const;
    void IrisSet(std::uint8_t reg, long value);
    long IrisGet(const char* name, std::uint8_t reg);
    void DayNightSupport(const char* parameter, const long* value) const;

    // Multi-sensor cameras.
    void SetSensorEnable(std::uint8_t reg, long on);
    long SensorEnable(std::uint8_t reg);
    std::uint8_t BitRateRegister() const;
    // The mini camera: register 25 of page 3.
    void SetSmallCameraBit(std::uint32_t bit, long on);
    long SmallCameraBits(std::uint32_t bits, const char* refusal);

    // Geometry windows, image size and quality.
    // One axis of a window: its two parameters, their getters, writers and caches (none for the
    // request window), the alignment steps, and the bound that the request window reads.
    struct WindowAxis {
        CAMERA_PARAMETER position;
        CAMERA_PARAMETER size;
        long (KestroClient::*readPosition)();
        long (KestroClient::*readSize)();
        void (KestroClient::*writePosition)(long);
        void (KestroClient::*writeSize)(long);
        std::int32_t KestroClientInherit1::*positionCache;
        std::int32_t KestroClientInherit1::*sizeCache;
        std::int32_t positionStep;
        std::int32_t sizeStepWhenPositioned; // the partner size's step when the position is set
        std::int32_t sizeStep;               // when the size is set
        std::int32_t leastSize;              // the partner size of a position is kept at least this
        bool corners;                        // multi-sensor cameras keep the window as two corners
        long (KestroClient::*bound)();       // request window: the sensor extent it lies in
    };
    static const WindowAxis kSensorAcross;
    static const WindowAxis kSensorDown;
    static const WindowAxis kBlackWhiteAcross;
    static const WindowAxis kBlackWhiteDown;
    static const WindowAxis kRequestAcross;
    static const WindowAxis kRequestDown;
    void SetWindowPosition(const WindowAxis& axis, std::int32_t max, long position);
    void SetWindowSize(const WindowAxis& axis, std::int32_t max, long size);
    void SetRequestPosition(const WindowAxis& axis, long position, long smallest, const char* refusal);
    void SetRequestSize(const WindowAxis& axis, long size, long smallest, const char* refusal);
    // Multi-sensor request window: the register of the selected resolution := value (+ origin()).
    void WriteMultiRequest(std::uint8_t full, std::uint8_t half, std::uint8_t zoom, long value,
                           long (KestroClient::*origin)());
    void WriteSensorLeft(long left);
    void WriteSensorTop(long top);
    void WriteSensorWidth(long width);
    void WriteSensorHeight(long height);
    void WriteSensorBlackWhiteLeft(long left);
    void WriteSensorBlackWhiteTop(long top);
    void WriteSensorBlackWhiteWidth(long width);
    void WriteSensorBlackWhiteHeight(long height);
    void WriteRequestLeft(long left);
    void WriteRequestTop(long top);
    void WriteRequestWidth(long width);
    void WriteRequestHeight(long height);
    // Multi-sensor far edge of the sensor window: edge (half resolution: halfEdge, in two-pixel
    // units) := size + origin().
    void WriteSensorCorner(std::uint8_t edge, std::uint8_t halfEdge, long size,
                           long (KestroClient::*origin)());
    void QualityOfRegime(const char* setter, std::uint8_t multiRegister, IMAGE_RESOLUTION regime,
                         long quality);
    long QualityOfRegime(std::uint8_t multiRegister, IMAGE_RESOLUTION regime);
    long SensorExtent(std::uint8_t reg, std::uint8_t oldReg, std::uint8_t edge, std::uint8_t halfEdge,
                      long (KestroClient::*nearEdge)());
    long MultiRequestRegister(const char* getter, std::uint8_t full, std::uint8_t half, std::uint8_t zoom);

    std::uint8_t TimeoutRegister() const;
    // Selects the page, then reads the register (the page stays selected).
    std::uint32_t ReadPage(std::int32_t page, std::uint8_t reg);
    std::uint32_t ReadPage3(std::uint8_t reg);
};
