#pragma once
#include <cstdint>

#include "settings/records/SettingsRecordsHost.h"

namespace kst {

class CameraStrobe;
class SettingsBinaryReader;
class SettingsBinaryWriter;
class SettingsRecordSet;
class SettingsRecordWriter;
class SettingsTextReader;
class SettingsTextWriter;

// What a slot keeps of a camera record of the first four models while no live camera of the
// record's model is present, field for field as the records carry it.
struct CameraSettingsStore {
    bool trigger = false;
    int32_t reserved = 0;
    int32_t frameWidth = 0, frameHeight = 0;
    bool autoGain = false;
    int32_t gain = 0;
    bool autoWhiteBalance = false;
    int32_t whiteBalanceCR = 0, whiteBalanceCB = 0;
    bool autoBrightness = false;
    int32_t brightness = 0, shutter = 0, gamma = 0, sharpness = 0, saturation = 0, hue = 0;
};

// The same for the FireFly models.
struct FireflySettingsStore {
    int32_t frameRate = 0, frameWidth = 0, frameHeight = 0, gain = 0;
    bool autoBrightness = false;
    int32_t brightness = 0, whiteBalanceRed = 0, whiteBalanceBlue = 0;
    float shutter = 0.0f;
};

// A slot's FireFly camera as the FireFly records see it: its frame geometry and shutter, and, when
// it keeps them, its gain, brightness and white balance (a camera that keeps none has them written
// as 0).
class FireflyCamera {
public:
    virtual ~FireflyCamera() = default;
    virtual int GetFrameRate() const = 0;
    virtual int GetFrameWidth() const = 0;
    virtual int GetFrameHeight() const = 0;
    virtual float GetShutter() const = 0;
    virtual void SetFrameWidth(int width) = 0;
    virtual void SetFrameHeight(int height) = 0;
    virtual void SetShutter(float shutter) = 0;
    virtual bool KeepsPictureSettings() const { return false; }
    virtual int GetGain() const { return 0; }
    virtual bool GetAutoBrightness() const { return false; }
    virtual int GetBrightness() const { return 0; }
    virtual int GetWhiteBalanceRed() const { return 0; }
    virtual int GetWhiteBalanceBlue() const { return 0; }
    virtual void SetGain(int) {}
    virtual void SetAutoBrightness(bool) {}
    virtual void SetBrightness(int) {}
    virtual void SetWhiteBalanceRed(int) {}
    virtual void SetWhiteBalanceBlue(int) {}
};

// The live strobe-driven camera of a slot as the FireFly records see it (shutter in milliseconds).
class StrobeFireflyCamera final : public FireflyCamera {
public:
    explicit StrobeFireflyCamera(CameraStrobe& camera);
    int GetFrameRate() const override;
    int GetFrameWidth() const override;
    int GetFrameHeight() const override;
    float GetShutter() const override;
    void SetFrameWidth(int width) override;
    void SetFrameHeight(int height) override;
    void SetShutter(float shutter) override;
    bool KeepsPictureSettings() const override { return true; }
    int GetGain() const override;
    bool GetAutoBrightness() const override;
    int GetBrightness() const override;
    int GetWhiteBalanceRed() const override;
    int GetWhiteBalanceBlue() const override;
    void SetGain(int v) override;
    void SetAutoBrightness(bool on) override;
    void SetBrightness(int v) override;
    void SetWhiteBalanceRed(int v) override;
    void SetWhiteBalanceBlue(int v) override;

private:
    CameraStrobe& camera_;
};

// The camera records of the six camera models (1007 Stingray, 1040 Pike, 1048 Pike high
// resolution, 1094 GuppyPro, 1079 and 1081 FireFly colour and monochrome), the spatial calibration
// records 1010 to 1012 and the sync-output record 1041, in the text file, the binary file (10096
// for the GuppyPro, else the record number plus 9000) and the record set of a recording.
//
// A camera record goes to the slot's live camera when the camera is of the record's model, else to
// the slot's stored settings of the record's family, else nowhere. A FireFly record whose gain,
// brightness, white balance and automatic brightness are all 0 (written by a camera that keeps
// none) has those fields not applied, so that loading a file never zeroes a camera.
class CameraRecords {
public:
    explicit CameraRecords(SettingsRecordsHost& host);

    void Register(SettingsTextReader& reader, SettingsTextWriter& writer);
    void Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer);
    void Register(SettingsRecordWriter& writer);

    // Record-set appliers for the source that plays the recording: each applies its record when
    // the set holds exactly one of its id.
    void ApplyStingrayCamera(int source, const SettingsRecordSet& set);
    void ApplyPikeCamera(int source, const SettingsRecordSet& set);
    void ApplyPikeHighResCamera(int source, const SettingsRecordSet& set);
    void ApplyGuppyProCamera(int source, const SettingsRecordSet& set);
    void ApplyFireflyColorCamera(int source, const SettingsRecordSet& set);
    void ApplyFireflyMonoCamera(int source, const SettingsRecordSet& set);
    void ApplyCalibSettings(int source, const SettingsRecordSet& set);
    void ApplyOneBarCalib(int source, const SettingsRecordSet& set);
    void ApplyTwoBarCalib(int source, const SettingsRecordSet& set);
    void ApplySyncOutputs(int source, const SettingsRecordSet& set);

private:
    class TextReaders;
    class TextWriters;
    class BinaryReaders;
    class BinaryWriters;
    class RecordWriters;
    struct Calib;
    enum class Form { Text, Binary, RecordSet };

    // Where a camera record goes; the values of the fields the record's model carries.
    void ApplyCamera(int source, int record, const CameraSettingsStore& v, Form form);
    void ApplyFirefly(int source, int record, const FireflySettingsStore& v);
    // A live camera's records give the recorder the engine's rate (the slot's own nominal rate
    // ignores camera sources).
    void PassFrameRateToRecorder(int source);
    // False when the slot has no camera object of the record's family.
    bool ReadCamera(int source, int record, CameraSettingsStore& out);
    bool ReadFirefly(int source, int record, FireflySettingsStore& out);
    void ApplyCalibration(int source, int record, const Calib& c);
    bool ReadCalibration(int source, Calib& c);
    void ApplySync(int source, bool pulse, int interval, bool recordLevel);
    void ApplyRecord(int source, int id, const SettingsRecordSet& set);

    SettingsRecordsHost& host_;
};

} // namespace kst
