/*
 * Carries the camera, calibration and sync output settings of a source between the program and
 * three stored forms: text blocks, binary structs and record-set payloads. For writing, live
 * values are gathered into plain structs, which field tables then lay out for each form. For
 * reading, each form fills the same structs and passes them to shared Apply methods, so the rules
 * on what may be set stand in one place. Camera values go to a live camera of the record's model,
 * otherwise to the source's settings store. Calibration depends on order: record 1010 must be
 * applied before 1011 or 1012.
 */
#include "settings/records/CameraRecords.h"

#include <span>
#include <vector>

#include "engine/SourceEngine.h"
#include "engine/camera/Camera.h"
#include "equipment/CameraStrobe.h"
#include "events/SourceEventSet.h"
#include "foundation/SettingsLineReaders.h"
#include "platform/CLocale.h"
#include "settings/SettingsBinaryReader.h"
#include "settings/SettingsBinaryWriter.h"
#include "settings/SettingsRecordSet.h"
#include "settings/SettingsTextReader.h"
#include "settings/SettingsTextWriter.h"
#include "settings/records/RecordFields.h"

namespace kst {

using record_fields::LockEngine;
using record_fields::WriteFixedRecord;

// Holds the values of all three calibration records. A record fills only its own part when read,
// and ApplyCalibration uses only the part that belongs to the record number it gets, so the
// defaults left elsewhere never reach the engine.
struct CameraRecords::Calib {
    bool use = false;
    int units = 0, type = 0;
    // Kept in red, green, blue order, the order of all three stored forms; ReadCalibration turns
    // the engine's order round.
    uint8_t rgb[3] = {0, 0, 0};
    int bar[4] = {0, 0, 0, 0};
    double length = 0.0;
    int horizBar[4] = {0, 0, 0, 0};
    double horizLength = 0.0;
    int vertBar[4] = {0, 0, 0, 0};
    double vertLength = 0.0;
};

namespace {

// These numbers are both the text tags and the record-set ids. The binary form derives its own ids
// from them in BinaryIdOf.
constexpr int kStingray = 1007, kPike = 1040, kPikeHighRes = 1048, kGuppyPro = 1094;
constexpr int kFireflyColor = 1079, kFireflyMono = 1081;

bool IsCameraRecord(int record) {
    return record == kStingray || record == kPike || record == kPikeHighRes || record == kGuppyPro;
}
bool IsFireflyRecord(int record) { return record == kFireflyColor || record == kFireflyMono; }

// The fields of a camera record of the first four models, in the order of the stored settings.
enum CamField : uint8_t {
    // The values index the table in Comment, so a new field needs an entry there at the same
    // position, as well as a case in Get and in Set.
    kTrig, kReserved, kWidth, kHeight, kAutoGain, kGain, kAutoWB, kWBCR, kWBCB,
    kAutoBright, kBright, kShutter, kGamma, kSharp, kSat, kHue,
};

// Gives each field as a 32-bit integer, flags as 0 or 1, so that one loop over a field table can
// serve every model and every form.
int32_t Get(const CameraSettingsStore& s, CamField f) {
    switch (f) {
    case kTrig: return s.trigger ? 1 : 0;
    case kReserved: return s.reserved;
    case kWidth: return s.frameWidth;
    case kHeight: return s.frameHeight;
    case kAutoGain: return s.autoGain ? 1 : 0;
    case kGain: return s.gain;
    case kAutoWB: return s.autoWhiteBalance ? 1 : 0;
    case kWBCR: return s.whiteBalanceCR;
    case kWBCB: return s.whiteBalanceCB;
    case kAutoBright: return s.autoBrightness ? 1 : 0;
    case kBright: return s.brightness;
    case kShutter: return s.shutter;
    case kGamma: return s.gamma;
    case kSharp: return s.sharpness;
    case kSat: return s.saturation;
    // Takes kHue, the one field without a case of its own. A new field that is forgotten here
    // would silently yield the hue.
    default: return s.hue;
    }
}

// The reverse of Get. A non-zero flag becomes true, so a stored 2 reads as on and is written back
// as 1.
void Set(CameraSettingsStore& s, CamField f, int32_t v) {
    switch (f) {
    case kTrig: s.trigger = v != 0; break;
    case kReserved: s.reserved = v; break;
    case kWidth: s.frameWidth = v; break;
    case kHeight: s.frameHeight = v; break;
    case kAutoGain: s.autoGain = v != 0; break;
    case kGain: s.gain = v; break;
    case kAutoWB: s.autoWhiteBalance = v != 0; break;
    case kWBCR: s.whiteBalanceCR = v; break;
    case kWBCB: s.whiteBalanceCB = v; break;
    case kAutoBright: s.autoBrightness = v != 0; break;
    case kBright: s.brightness = v; break;
    case kShutter: s.shutter = v; break;
    case kGamma: s.gamma = v; break;
    case kSharp: s.sharpness = v; break;
    case kSat: s.saturation = v; break;
    case kHue: s.hue = v; break;
    }
}

// Tells the text reader which fields to read with ReadBool. It must agree with the bool fields in
// Get and Set.
bool IsFlag(CamField f) { return f == kTrig || f == kAutoGain || f == kAutoWB || f == kAutoBright; }

const char* Comment(CamField f) {
    // Ordered as CamField: kGain is 5 and picks the sixth entry. The reserved field appears in
    // none of the text lists, so its entry only keeps the later ones in step.
    static const char* const kComments[] = {"//Trig", "", "//Frame width", "//Frame height", "//Auto gain", "//Gain",
                                            "//Auto white balance", "//White balance CR", "//White balance CB",
                                            "//Auto brightness", "//Brightness", "//Shutter", "//Gamma",
                                            "//Sharpness", "//Saturation", "//Hue"};
    return kComments[f];
}

// The order here is the order of lines in a text block, for writing and reading alike. The values
// carry no keys the reader looks at, so moving or adding a field makes existing files read into
// the wrong fields.
constexpr CamField kStingrayText[] = {kTrig, kWidth, kHeight, kAutoGain, kGain, kAutoWB, kWBCR, kWBCB,
                                      kAutoBright, kBright, kShutter, kGamma, kSharp, kSat, kHue};
// Differs from the Stingray list by having no automatic brightness and no sharpness.
constexpr CamField kPikeText[] = {kTrig, kWidth, kHeight, kAutoGain, kGain, kAutoWB, kWBCR,
                                  kWBCB, kBright, kShutter, kGamma, kSat, kHue};
constexpr CamField kGuppyText[] = {kTrig, kWidth, kHeight, kGain, kShutter, kGamma};

std::span<const CamField> TextFields(int record) {
    if (record == kStingray) return kStingrayText;
    if (record == kGuppyPro) return kGuppyText;
    // Serves both 1040 and 1048, which share one layout. Any other number would also end here, so
    // callers test IsCameraRecord first.
    return kPikeText;
}

// A field at its place in a binary struct or a record-set payload (4-byte integer or 1-byte flag).
struct Place {
    // Offset and width are in bytes. The offset is held in 8 bits, which limits a layout to places
    // below 256.
    CamField field;
    uint8_t offset;
    uint8_t width;
};

// In the binary form bytes 0 to 3 are left out of the table because BuildStruct puts the source
// number there. The integers follow from 4, and the flags are packed one byte each at the end,
// here 52 to 55.
constexpr Place kStingrayBinary[] = {{kReserved, 4, 4}, {kWidth, 8, 4},   {kHeight, 12, 4}, {kGain, 16, 4},
                                     {kWBCR, 20, 4},    {kWBCB, 24, 4},   {kBright, 28, 4}, {kShutter, 32, 4},
                                     {kGamma, 36, 4},   {kSharp, 40, 4},  {kSat, 44, 4},    {kHue, 48, 4},
                                     {kTrig, 52, 1},    {kAutoGain, 53, 1}, {kAutoWB, 54, 1}, {kAutoBright, 55, 1}};
// Without sharpness, saturation moves up to 40 and hue to 44, so the flags begin at 48 rather than
// 52.
constexpr Place kPikeBinary[] = {{kReserved, 4, 4}, {kWidth, 8, 4},  {kHeight, 12, 4},  {kGain, 16, 4},
                                 {kWBCR, 20, 4},    {kWBCB, 24, 4},  {kBright, 28, 4},  {kShutter, 32, 4},
                                 {kGamma, 36, 4},   {kSat, 40, 4},   {kHue, 44, 4},     {kTrig, 48, 1},
                                 {kAutoGain, 49, 1}, {kAutoWB, 50, 1}};
constexpr Place kGuppyBinary[] = {{kReserved, 4, 4}, {kWidth, 8, 4},   {kHeight, 12, 4}, {kGain, 16, 4},
                                  {kShutter, 20, 4},  {kGamma, 24, 4}, {kTrig, 28, 1}};
// The payload has no source number and keeps each flag beside its value. A flag uses one byte and
// the next three stay zero, so the following integer starts at a multiple of 4: automatic gain at
// 16, gain at 20.
constexpr Place kStingrayPayload[] = {{kTrig, 0, 1},     {kReserved, 4, 4}, {kWidth, 8, 4},  {kHeight, 12, 4},
                                      {kAutoGain, 16, 1}, {kGain, 20, 4},   {kAutoWB, 24, 1}, {kWBCR, 28, 4},
                                      {kWBCB, 32, 4},    {kAutoBright, 36, 1}, {kBright, 40, 4}, {kShutter, 44, 4},
                                      {kGamma, 48, 4},   {kSharp, 52, 4},   {kSat, 56, 4},    {kHue, 60, 4}};
constexpr Place kPikePayload[] = {{kTrig, 0, 1},     {kReserved, 4, 4}, {kWidth, 8, 4},  {kHeight, 12, 4},
                                  {kAutoGain, 16, 1}, {kGain, 20, 4},   {kAutoWB, 24, 1}, {kWBCR, 28, 4},
                                  {kWBCB, 32, 4},    {kBright, 36, 4},  {kShutter, 40, 4}, {kGamma, 44, 4},
                                  {kSat, 48, 4},     {kHue, 52, 4}};
constexpr Place kGuppyPayload[] = {{kTrig, 0, 1},  {kReserved, 4, 4}, {kWidth, 8, 4},  {kHeight, 12, 4},
                                   {kGain, 16, 4}, {kShutter, 20, 4}, {kGamma, 24, 4}};

// For a given model this table and the one from PayloadPlaces name the same fields and differ only
// in offsets. ApplyCamera relies on that when it uses the payload table for both forms.
std::span<const Place> BinaryPlaces(int record) {
    if (record == kStingray) return kStingrayBinary;
    if (record == kGuppyPro) return kGuppyBinary;
    return kPikeBinary;
}
std::span<const Place> PayloadPlaces(int record) {
    if (record == kStingray) return kStingrayPayload;
    if (record == kGuppyPro) return kGuppyPayload;
    return kPikePayload;
}

// Sizes are rounded up to a multiple of 4. The last Pike flag is at 50, so 51 bytes become 52; the
// Guppy trigger at 28 gives 29, which becomes 32.
int BinaryStructSize(int record) { return record == kStingray ? 56 : record == kGuppyPro ? 32 : 52; }

// Writes the low bytes of the value, least significant first: 0x0102 with width 4 becomes 02 01 00
// 00. Bytes that would fall beyond the end are dropped, so the vector must already have its full
// size.
void Poke(std::vector<uint8_t>& bytes, size_t offset, int width, uint32_t value) {
    for (int i = 0; i < width && offset + static_cast<size_t>(i) < bytes.size(); ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}
// Lets ByteWriter encode the number and copies the result into place, because ByteWriter is used
// here only to append and the fields have fixed offsets.
void PokeF32(std::vector<uint8_t>& bytes, size_t offset, float value) {
    ByteWriter w;
    w.F32(value);
    for (size_t i = 0; i < 4 && offset + i < bytes.size(); ++i) bytes[offset + i] = w.bytes()[i];
}
void PokeF64(std::vector<uint8_t>& bytes, size_t offset, double value) {
    ByteWriter w;
    w.F64(value);
    for (size_t i = 0; i < 8 && offset + i < bytes.size(); ++i) bytes[offset + i] = w.bytes()[i];
}

// A flag takes a single byte. Reading it as 4 bytes would pull in its neighbours, such as the
// other flags packed after kTrig in the binary form.
int32_t Peek(ByteView v, const Place& p) { return p.width == 1 ? v.U8(p.offset) : v.I32(p.offset); }

std::vector<uint8_t> PackCamera(const CameraSettingsStore& s, std::span<const Place> places, size_t size) {
    // Starts from zeros, so padding and bytes without a place in the table have a fixed content in
    // the file.
    std::vector<uint8_t> out(size, 0);
    // The cast to unsigned keeps the bit pattern: -1 is stored as four bytes of FF.
    for (const Place& p : places) Poke(out, p.offset, p.width, static_cast<uint32_t>(Get(s, p.field)));
    return out;
}

// Fields the table does not name keep the defaults of CameraSettingsStore. ApplyCamera therefore
// has to copy by table too, or it would spread those defaults into a store.
CameraSettingsStore UnpackCamera(ByteView v, std::span<const Place> places) {
    CameraSettingsStore s;
    for (const Place& p : places) Set(s, p.field, Peek(v, p));
    return s;
}

// The FireFly fields at their places: frame rate, width, height, gain, auto brightness (byte),
// brightness, white balance red and blue, shutter (float). -1 where a form has no such field.
struct FireflyPlaces {
    // The tables below fill this by position, in the order of these names and not by rising
    // offset.
    int rate, width, height, gain, autoBright, bright, red, blue, shutter;
};
// Automatic brightness is fifth in the list but lies at 36, behind the shutter at 32, since the
// binary form puts single bytes last. Offsets 0 to 3 are again for the source number.
constexpr FireflyPlaces kColorBinary{4, 8, 12, 16, 36, 20, 24, 28, 32};
// Without the two white balance values the shutter moves from 32 to 24 and the automatic
// brightness byte from 36 to 28.
constexpr FireflyPlaces kMonoBinary{4, 8, 12, 16, 28, 20, -1, -1, 24};
// The payload starts at 0 with the frame rate, and the flag at 16 sits before brightness at 20
// with three zero bytes between.
constexpr FireflyPlaces kColorPayload{0, 4, 8, 12, 16, 20, 24, 28, 32};
constexpr FireflyPlaces kMonoPayload{0, 4, 8, 12, 16, 20, -1, -1, 24};

std::vector<uint8_t> PackFirefly(const FireflySettingsStore& s, const FireflyPlaces& p, size_t size) {
    std::vector<uint8_t> out(size, 0);
    auto put = [&](int at, int32_t value) {
        // A place of -1 is skipped. Cast to size_t it would become a huge offset.
        if (at >= 0) Poke(out, static_cast<size_t>(at), 4, static_cast<uint32_t>(value));
    };
    put(p.rate, s.frameRate);
    put(p.width, s.frameWidth);
    put(p.height, s.frameHeight);
    put(p.gain, s.gain);
    // This byte and the shutter below are written without a test for -1, because all four tables
    // have both.
    Poke(out, static_cast<size_t>(p.autoBright), 1, s.autoBrightness ? 1 : 0);
    put(p.bright, s.brightness);
    put(p.red, s.whiteBalanceRed);
    put(p.blue, s.whiteBalanceBlue);
    PokeF32(out, static_cast<size_t>(p.shutter), s.shutter);
    return out;
}

// Reads what PackFirefly wrote with the same table. Only red and blue can be missing; for a mono
// record they keep the struct's defaults.
FireflySettingsStore UnpackFirefly(ByteView v, const FireflyPlaces& p) {
    FireflySettingsStore s;
    s.frameRate = v.I32(static_cast<size_t>(p.rate));
    s.frameWidth = v.I32(static_cast<size_t>(p.width));
    s.frameHeight = v.I32(static_cast<size_t>(p.height));
    s.gain = v.I32(static_cast<size_t>(p.gain));
    s.autoBrightness = v.U8(static_cast<size_t>(p.autoBright)) != 0;
    s.brightness = v.I32(static_cast<size_t>(p.bright));
    if (p.red >= 0) s.whiteBalanceRed = v.I32(static_cast<size_t>(p.red));
    if (p.blue >= 0) s.whiteBalanceBlue = v.I32(static_cast<size_t>(p.blue));
    s.shutter = v.F32(static_cast<size_t>(p.shutter));
    return s;
}

// Puts four integers on one tab-separated line with the comment behind them; ReadQuad takes such a
// line back.
void WriteQuad(std::FILE* file, const int q[4], const char* comment) {
    platform::ScopedCLocale c;
    std::fprintf(file, "%d\t%d\t%d\t%d\t%s\n", q[0], q[1], q[2], q[3], comment);
}

// Rounds to three decimals, so a shutter of 0.0334 is stored as 0.033 and comes back as that. The
// C locale is held during the print so that the decimal sign is a point whatever the user's
// locale.
void WriteFloat3(std::FILE* file, double value, const char* comment) {
    platform::ScopedCLocale c;
    std::fprintf(file, "%.3f\t%s\n", value, comment);
}

void ReadQuad(std::FILE* file, int q[4]) { ReadIntQuad(file, q[0], q[1], q[2], q[3]); }

// The binary id is the record number plus 9000, so 1040 becomes 10040. 1094 is the exception: it
// is stored as 10096, not 10094. RecordOfBinaryId has to mirror the exception.
uint16_t BinaryIdOf(int record) { return record == kGuppyPro ? 10096 : static_cast<uint16_t>(record + 9000); }
int RecordOfBinaryId(uint16_t id) { return id == 10096 ? kGuppyPro : static_cast<int>(id) - 9000; }

} // namespace

CameraRecords::CameraRecords(SettingsRecordsHost& host) : host_(host) {}

// ------------------------------------------------------------------ shared

bool CameraRecords::ReadCamera(int source, int record, CameraSettingsStore& s) {
    const KST_Camera* cam = host_.GetCamera(source);
    // A camera writes the record of its own model only.
    if (cam == nullptr || !IsCameraRecord(record) || !host_.IsCameraOfModel(source, record)) return false;
    // Cleared only after the checks, so on a false return the caller's struct is unchanged. The
    // reserved field is not read from the camera and keeps its default.
    s = CameraSettingsStore{};
    // Trigger, automatic gain and shutter are saved although ApplyCamera does not set them on a
    // live camera. When loaded without a matching camera they do reach the settings store.
    s.trigger = cam->GetExternalTrigger();
    s.frameWidth = cam->GetFrameWidth();
    s.frameHeight = cam->GetFrameHeight();
    s.autoGain = cam->GetAutoGain();
    s.gain = cam->GetGain();
    s.autoWhiteBalance = cam->GetAutoWhiteBalance();
    s.whiteBalanceCR = cam->GetWhiteBalanceCR();
    s.whiteBalanceCB = cam->GetWhiteBalanceCB();
    s.autoBrightness = cam->GetAutoBrightness();
    s.brightness = cam->GetBrightness();
    s.shutter = cam->GetShutter();
    s.gamma = cam->GetGamma();
    s.sharpness = cam->GetSharpness();
    s.saturation = cam->GetSaturation();
    s.hue = cam->GetHue();
    return true;
}

// Gain, brightness, white balance and automatic brightness are written as 0 for a camera that
// does not keep them.
bool CameraRecords::ReadFirefly(int source, int record, FireflySettingsStore& s) {
    const FireflyCamera* cam = host_.GetFireflyCamera(source);
    if (cam == nullptr || !IsFireflyRecord(record) || !host_.IsCameraOfModel(source, record)) return false;
    s = FireflySettingsStore{};
    s.frameRate = cam->GetFrameRate();
    s.frameWidth = cam->GetFrameWidth();
    s.frameHeight = cam->GetFrameHeight();
    s.shutter = cam->GetShutter();
    if (cam->KeepsPictureSettings()) {
        s.gain = cam->GetGain();
        s.autoBrightness = cam->GetAutoBrightness();
        s.brightness = cam->GetBrightness();
        // The mono record has no place for white balance, so the camera is not asked for it.
        if (record == kFireflyColor) {
            s.whiteBalanceRed = cam->GetWhiteBalanceRed();
            s.whiteBalanceBlue = cam->GetWhiteBalanceBlue();
        }
    }
    return true;
}

// Hands the engine's own current frame rate to its recorder; the rate in a FireFly record is not
// used here. Both live branches of ApplyCamera and ApplyFirefly call this before they set the
// frame size.
void CameraRecords::PassFrameRateToRecorder(int source) {
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    // The lock lasts until this method returns, so the camera setters that follow in the callers
    // run outside it.
    auto lock = LockEngine(host_, source);
    const int rate = e->GetFrameRate();
    // A rate of 0 or less is not passed on, and sources of another kind keep the recorder rate
    // they have.
    if (rate > 0 && e->sourceKind == kSourceCamera) e->SetRecorderFrameRate(rate);
}

// Sets the values on a live camera of the record's model. With no camera, or one of another model,
// they go to the source's store; a Pike record loaded where a Stingray runs therefore leaves that
// Stingray as it is.
void CameraRecords::ApplyCamera(int source, int record, const CameraSettingsStore& v, Form form) {
    KST_Camera* cam = host_.GetCamera(source);
    if (cam != nullptr && host_.IsCameraOfModel(source, record)) {
        PassFrameRateToRecorder(source);
        // Trigger, automatic gain and shutter are the camera's own; the record does not set them.
        cam->SetFrameWidth(v.frameWidth);
        cam->SetFrameHeight(v.frameHeight);
        cam->SetGain(v.gain);
        // A Guppy record holds none of these values. Applying them would overwrite the camera with
        // struct defaults.
        if (record != kGuppyPro) {
            cam->StoreWhiteBalanceCR(v.whiteBalanceCR);
            cam->StoreWhiteBalanceCB(v.whiteBalanceCB);
            cam->SetAutoWhiteBalance(v.autoWhiteBalance);
            cam->StoreBrightness(v.brightness);
        }
        // The text form carries the flag, but a live Stingray is always switched to manual from
        // text. The binary and record-set forms pass the stored flag on, and the store below keeps
        // it in every form.
        if (record == kStingray) cam->SetAutoBrightness(form == Form::Text ? false : v.autoBrightness);
        cam->SetGamma(v.gamma);
        if (record == kStingray) cam->SetSharpness(v.sharpness);
        if (record != kGuppyPro) {
            cam->SetSaturation(v.saturation);
            cam->SetHue(v.hue);
        }
        return;
    }
    CameraSettingsStore* store = host_.GetCameraSettingsStore(source);
    if (store == nullptr) return;
    if (form == Form::Text) {
        // Copies only the fields this form of the record holds. A Guppy text block changes six
        // fields of the store, and things like its hue or reserved value stay as they were.
        for (CamField f : TextFields(record)) Set(*store, f, Get(v, f));
    } else {
        // Serves the binary form as well, since only the field names matter here and not the
        // offsets. Unlike text, this includes the reserved field.
        for (const Place& p : PayloadPlaces(record)) Set(*store, p.field, Get(v, p.field));
    }
}

// A record whose gain, brightness, white balance and automatic brightness are all 0 was written by a
// camera that keeps none of them: those zeros are not applied, so that loading never zeroes a camera.
// Otherwise they are taken with the frame size and the shutter.
void CameraRecords::ApplyFirefly(int source, int record, const FireflySettingsStore& v) {
    // One non-zero value is enough to make all of them count: with brightness 5 and gain 0, the
    // gain of 0 is applied too.
    const bool picture = v.gain != 0 || v.autoBrightness || v.brightness != 0 || v.whiteBalanceRed != 0 ||
                         v.whiteBalanceBlue != 0;
    FireflyCamera* cam = host_.GetFireflyCamera(source);
    // The frame rate of the record is not set on a live camera; only the store takes it.
    if (cam != nullptr && host_.IsCameraOfModel(source, record)) {
        PassFrameRateToRecorder(source);
        cam->SetFrameWidth(v.frameWidth);
        cam->SetFrameHeight(v.frameHeight);
        if (picture) {
            cam->SetGain(v.gain);
            cam->SetAutoBrightness(v.autoBrightness);
            cam->SetBrightness(v.brightness);
            if (record == kFireflyColor) {
                cam->SetWhiteBalanceRed(v.whiteBalanceRed);
                cam->SetWhiteBalanceBlue(v.whiteBalanceBlue);
            }
        }
        cam->SetShutter(v.shutter);
        return;
    }
    FireflySettingsStore* store = host_.GetFireflySettingsStore(source);
    // With neither a matching camera nor a store, the record is dropped without a message.
    if (store == nullptr) return;
    store->frameRate = v.frameRate;
    store->frameWidth = v.frameWidth;
    store->frameHeight = v.frameHeight;
    if (picture) {
        store->gain = v.gain;
        store->autoBrightness = v.autoBrightness;
        store->brightness = v.brightness;
        if (record == kFireflyColor) {
            store->whiteBalanceRed = v.whiteBalanceRed;
            store->whiteBalanceBlue = v.whiteBalanceBlue;
        }
    }
    store->shutter = v.shutter;
}

// The members below forward to this CameraStrobe, under the names that ReadFirefly and
// ApplyFirefly call.
StrobeFireflyCamera::StrobeFireflyCamera(CameraStrobe& camera) : camera_(camera) {}
int StrobeFireflyCamera::GetFrameRate() const { return camera_.GetFrameRate(); }
int StrobeFireflyCamera::GetFrameWidth() const { return camera_.GetFrameWidth(); }
int StrobeFireflyCamera::GetFrameHeight() const { return camera_.GetFrameHeight(); }
// Narrowed to float, the type the shutter has in the binary form and in the record set.
float StrobeFireflyCamera::GetShutter() const { return static_cast<float>(camera_.GetShutter()); }
void StrobeFireflyCamera::SetFrameWidth(int width) { camera_.SetFrameWidth(width); }
void StrobeFireflyCamera::SetFrameHeight(int height) { camera_.SetFrameHeight(height); }
void StrobeFireflyCamera::SetShutter(float shutter) { camera_.SetShutter(shutter); }
int StrobeFireflyCamera::GetGain() const { return camera_.GetGain(); }
bool StrobeFireflyCamera::GetAutoBrightness() const { return camera_.GetAutoBrightness(); }
int StrobeFireflyCamera::GetBrightness() const { return camera_.GetBrightness(); }
int StrobeFireflyCamera::GetWhiteBalanceRed() const { return camera_.GetWhiteBalanceRed(); }
int StrobeFireflyCamera::GetWhiteBalanceBlue() const { return camera_.GetWhiteBalanceBlue(); }
void StrobeFireflyCamera::SetGain(int v) { camera_.SetGain(v); }
void StrobeFireflyCamera::SetAutoBrightness(bool on) { camera_.SetAutoBrightness(on); }
void StrobeFireflyCamera::SetBrightness(int v) { camera_.SetBrightness(v); }
void StrobeFireflyCamera::SetWhiteBalanceRed(int v) { camera_.SetWhiteBalanceRed(v); }
void StrobeFireflyCamera::SetWhiteBalanceBlue(int v) { camera_.SetWhiteBalanceBlue(v); }

// Returns false and leaves the struct as it was if the source has no engine. It takes no lock,
// unlike ApplyCalibration.
bool CameraRecords::ReadCalibration(int source, Calib& c) {
    const SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return false;
    c.use = e->GetUseCalibration();
    c.units = e->GetCalibUnits();
    c.type = e->GetCalibType();
    uint8_t bgr[3];
    // The engine gives blue first but SetCalibBarsColor is passed red first. Bytes 10, 20, 30 here
    // become red 30, green 20, blue 10; without the swap each save and load would exchange red and
    // blue.
    e->GetCalibBarsColor(bgr);
    c.rgb[0] = bgr[2];
    c.rgb[1] = bgr[1];
    c.rgb[2] = bgr[0];
    e->GetCalibBarEnds(c.bar[0], c.bar[1], c.bar[2], c.bar[3]);
    c.length = e->GetCalibNumUnits();
    e->GetCalibHorizBarEnds(c.horizBar[0], c.horizBar[1], c.horizBar[2], c.horizBar[3]);
    c.horizLength = e->GetCalibNumHorizUnits();
    e->GetCalibVertBarEnds(c.vertBar[0], c.vertBar[1], c.vertBar[2], c.vertBar[3]);
    c.vertLength = e->GetCalibNumVertUnits();
    return true;
}

// Works in two steps. Record 1010 marks the calibration as not valid and sets its type; 1011 or
// 1012 then stores its bars and makes it valid if it matches that type. In the other order a bar
// record is judged by the old type, and 1010 clears the valid mark afterwards.
void CameraRecords::ApplyCalibration(int source, int record, const Calib& c) {
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    // Held to the end, so that bars, lengths, thresholds and the valid mark change under one lock.
    auto lock = LockEngine(host_, source);
    bool complete = false;
    if (record == 1010) {
        e->SetCalibrationValid(false);
        e->SetUseCalibration(c.use);
        // A value out of range leaves the engine's present setting alone, here and for the type;
        // the rest of the record is still applied.
        if (c.units == 0 || c.units == 1) e->SetCalibUnits(c.units);
        if (c.type >= 0 && c.type <= 2) e->SetCalibType(c.type);
        e->SetCalibBarsColor(c.rgb[0], c.rgb[1], c.rgb[2]);
        return;
    }
    if (record == 1011) {
        (void)e->SetCalibBarEnds(c.bar[0], c.bar[1], c.bar[2], c.bar[3]);
        e->SetCalibNumUnits(c.length);
        // The one-bar record belongs to type 0 and the two-bar record to type 1. Type 2 passes the
        // check above but matches neither.
        complete = e->GetCalibType() == 0;
    } else {
        (void)e->SetCalibHorizBarEnds(c.horizBar[0], c.horizBar[1], c.horizBar[2], c.horizBar[3]);
        e->SetCalibNumHorizUnits(c.horizLength);
        (void)e->SetCalibVertBarEnds(c.vertBar[0], c.vertBar[1], c.vertBar[2], c.vertBar[3]);
        e->SetCalibNumVertUnits(c.vertLength);
        complete = e->GetCalibType() == 1;
    }
    // The bars of the type not in use have been stored by now, but they change neither the
    // thresholds nor the valid mark.
    if (!complete) return;
    // Speed thresholds entered in units follow the calibration now in force.
    if (SourceEventSet* events = host_.GetEventSet(source); events != nullptr) {
        // Read after the new bars and lengths are set, because the thresholds are to follow those
        // and not the previous ones.
        const double scale = e->GetMeanScale();
        for (int i = 0; i < events->GetEventCount(); ++i) {
            KST_TrackEvent* ev = events->GetEvent(i);
            // Events with another target have no speed threshold to convert.
            if (ev == nullptr || ev->target != kTargetSpeed) continue;
            // Computed afresh from the unscaled threshold, so repeated loading does not scale
            // twice. A threshold of 4 with a scale of 2.5 gives 10, or stays 4 when calibration is
            // not in use.
            ev->thresholdInUnits = e->GetUseCalibration() ? ev->threshold * scale : ev->threshold;
        }
    }
    // Set last, once the bars and the thresholds agree with each other.
    e->SetCalibrationValid(true);
}

// Sync output settings belong to the engine and not to a camera, so no model is checked and there
// is no store to fall back on.
void CameraRecords::ApplySync(int source, bool pulse, int interval, bool recordLevel) {
    SourceEngine* e = host_.GetEngine(source);
    if (e == nullptr) return;
    auto lock = LockEngine(host_, source);
    e->SetOutputSyncPulse(pulse);
    e->SetSyncPulseInterval(interval);
    e->SetOutputRecordLevel(recordLevel);
}

// ------------------------------------------------------------------ text form

class CameraRecords::TextReaders : public TextBlockReader {
public:
    explicit TextReaders(CameraRecords& r) : r_(r) {}

    // Reads the values of one text block in their fixed order. The last branch takes every number
    // not tested before it, which by the list in Register is 1012.
    void Read(SettingsTextReader& reader, std::FILE* file, int number) override {
        const int source = reader.GetCurrentSource();
        // Decides only whether the values are used. Each branch reads its whole block before
        // looking at this, because skipping the reads would leave the file position in the middle
        // of the block.
        const bool apply = reader.ShouldApply(SettingsScope::PerSource);
        if (IsCameraRecord(number)) {
            CameraSettingsStore v;
            // Reads exactly one value per field of the model's list, so this loop and the one in
            // TextWriters must walk the same list.
            for (CamField f : TextFields(number)) Set(v, f, IsFlag(f) ? (ReadBool(file) ? 1 : 0) : ReadInt(file));
            if (apply) r_.ApplyCamera(source, number, v, Form::Text);
            return;
        }
        if (IsFireflyRecord(number)) {
            FireflySettingsStore v;
            v.frameRate = ReadInt(file);
            v.frameWidth = ReadInt(file);
            v.frameHeight = ReadInt(file);
            v.gain = ReadInt(file);
            v.autoBrightness = ReadBool(file);
            v.brightness = ReadInt(file);
            if (number == kFireflyColor) {
                v.whiteBalanceRed = ReadInt(file);
                v.whiteBalanceBlue = ReadInt(file);
            }
            v.shutter = ReadFloat(file);
            if (apply) r_.ApplyFirefly(source, number, v);
            return;
        }
        if (number == 1041) {
            // Read into locals first, since C++ leaves the order in which call arguments are
            // evaluated open and the reads must follow the file.
            const bool pulse = ReadBool(file);
            const int interval = ReadInt(file);
            const bool level = ReadBool(file);
            if (apply) r_.ApplySync(source, pulse, interval, level);
            return;
        }
        Calib c;
        if (number == 1010) {
            c.use = ReadBool(file);
            c.units = ReadInt(file);
            c.type = ReadInt(file);
            // Stored red first, as Calib holds it.
            ReadByteTriple(file, c.rgb[0], c.rgb[1], c.rgb[2]);
        } else if (number == 1011) {
            ReadQuad(file, c.bar);
            c.length = ReadDouble(file);
        } else {
            // Horizontal bar and length come before the vertical pair, as the writer puts them.
            ReadQuad(file, c.horizBar);
            c.horizLength = ReadDouble(file);
            ReadQuad(file, c.vertBar);
            c.vertLength = ReadDouble(file);
        }
        if (apply) r_.ApplyCalibration(source, number, c);
    }

private:
    CameraRecords& r_;
};

class CameraRecords::TextWriters : public TextBlockWriter {
public:
    explicit TextWriters(CameraRecords& r) : r_(r) {}

    // Writes nothing at all, not even the tag, when the source lacks the camera or engine for this
    // number. The tag line therefore always comes after the check.
    void Write(std::FILE* file, int number, int source) override {
        using namespace settings_text;
        if (IsCameraRecord(number)) {
            CameraSettingsStore v;
            if (!r_.ReadCamera(source, number, v)) return;
            WriteTagLine(file, number);
            // Flags come out of Get as 0 or 1, so WriteInt is used for them too.
            for (CamField f : TextFields(number)) WriteInt(file, Get(v, f), Comment(f));
            return;
        }
        if (IsFireflyRecord(number)) {
            FireflySettingsStore v;
            if (!r_.ReadFirefly(source, number, v)) return;
            WriteTagLine(file, number);
            WriteInt(file, v.frameRate, "//Framerate");
            WriteInt(file, v.frameWidth, "//Frame width");
            WriteInt(file, v.frameHeight, "//Frame height");
            WriteInt(file, v.gain, "//Gain");
            WriteInt(file, v.autoBrightness ? 1 : 0, "//Auto brightness");
            WriteInt(file, v.brightness, "//Brightness");
            if (number == kFireflyColor) {
                WriteInt(file, v.whiteBalanceRed, "//White balance red value");
                WriteInt(file, v.whiteBalanceBlue, "//White balance blue value");
            }
            // Needs three decimals because shutter values can be small fractions; the calibration
            // lengths below go through WriteFloat2.
            WriteFloat3(file, v.shutter, "//Shutter");
            return;
        }
        const SourceEngine* e = r_.host_.GetEngine(source);
        if (e == nullptr) return;
        if (number == 1041) {
            WriteTagLine(file, number);
            WriteInt(file, e->GetOutputSyncPulse() ? 1 : 0, "//Output sync pulse");
            WriteInt(file, e->GetSyncPulseInterval(), "//N frames between sync output pulses");
            WriteInt(file, e->GetOutputRecordLevel() ? 1 : 0, "//Output record level");
            return;
        }
        Calib c;
        // The result is not tested because the engine of this source was found just above.
        r_.ReadCalibration(source, c);
        WriteTagLine(file, number);
        if (number == 1010) {
            WriteInt(file, c.use ? 1 : 0, "//Use calib");
            WriteInt(file, c.units, "//Calib units");
            WriteInt(file, c.type, "//Calib type");
            WriteColour(file, c.rgb[0], c.rgb[1], c.rgb[2], "//Calib bars color");
        } else if (number == 1011) {
            WriteQuad(file, c.bar, "//Bar ends");
            WriteFloat2(file, c.length, "//Num units");
        } else {
            WriteQuad(file, c.horizBar, "//Horiz bar ends");
            WriteFloat2(file, c.horizLength, "//Num horiz units");
            WriteQuad(file, c.vertBar, "//Vert bar ends");
            WriteFloat2(file, c.vertLength, "//Num vert units");
        }
    }

private:
    CameraRecords& r_;
};

void CameraRecords::Register(SettingsTextReader& reader, SettingsTextWriter& writer) {
    // One reader and one writer object serve all ten numbers. Both keep a reference to this
    // CameraRecords, which must outlive their use by the reader and writer given here.
    auto readers = std::make_shared<TextReaders>(*this);
    auto writers = std::make_shared<TextWriters>(*this);
    // A number added here also needs a branch in Read and Write, as an unknown one would be
    // treated as the two-bar calibration.
    for (int n : {1007, 1040, 1048, 1094, 1079, 1081, 1010, 1011, 1012, 1041}) {
        reader.RegisterBlockReader(n, readers);
        writer.RegisterBlockWriter(n, writers);
    }
}

// ------------------------------------------------------------------ binary form

class CameraRecords::BinaryReaders : public BinaryBlockReader {
public:
    explicit BinaryReaders(CameraRecords& r) : r_(r) {}

    // Unpacks a struct written by BuildStruct and applies it at once. There is no scope question
    // here as in the text reader.
    void Apply(SettingsBinaryReader&, const BinaryBlock& block) override {
        const ByteView b = block.View();
        const int record = RecordOfBinaryId(block.id);
        // The source is the one the block reports; the copy inside the struct is not read here.
        const int source = block.source;
        if (IsCameraRecord(record)) {
            r_.ApplyCamera(source, record, UnpackCamera(b, BinaryPlaces(record)), Form::Binary);
            return;
        }
        if (IsFireflyRecord(record)) {
            r_.ApplyFirefly(source, record, UnpackFirefly(b, record == kFireflyColor ? kColorBinary : kMonoBinary));
            return;
        }
        if (record == 1041) {
            // The interval lies at 4, ahead of the two flag bytes at 8 and 9. The payload orders
            // them differently, with the flags at 0 and 8.
            r_.ApplySync(source, b.U8(8) != 0, b.I32(4), b.U8(9) != 0);
            return;
        }
        Calib c;
        if (record == 1010) {
            c.units = b.I32(4);
            c.type = b.I32(8);
            for (int k = 0; k < 3; ++k) c.rgb[k] = b.U8(12 + static_cast<size_t>(k));
            // The use flag follows the three colour bytes at 12 to 14. In the payload it comes
            // first, at 0.
            c.use = b.U8(15) != 0;
        } else if (record == 1011) {
            // The bar records start with bar ends at 0, because their source number is kept at the
            // end of the struct.
            for (int k = 0; k < 4; ++k) c.bar[k] = b.I32(4 * static_cast<size_t>(k));
            c.length = b.F64(16);
        } else {
            for (int k = 0; k < 4; ++k) {
                c.horizBar[k] = b.I32(4 * static_cast<size_t>(k));
                // The vertical ends follow the horizontal ones directly, at 16 to 31, and both
                // lengths come after them at 32 and 40. The payload instead puts each length
                // behind its own bar.
                c.vertBar[k] = b.I32(16 + 4 * static_cast<size_t>(k));
            }
            c.horizLength = b.F64(32);
            c.vertLength = b.F64(40);
        }
        r_.ApplyCalibration(source, record, c);
    }

private:
    CameraRecords& r_;
};

class CameraRecords::BinaryWriters : public BinaryBlockWriter {
public:
    explicit BinaryWriters(CameraRecords& r) : r_(r) {}

    // Returns no value when the source has no camera of the record's model, or no engine for the
    // other records, so there is no struct to store. Otherwise the result has the full size of the
    // record.
    std::optional<std::vector<uint8_t>> BuildStruct(uint16_t id, int32_t source, int32_t, int32_t) override {
        const int record = RecordOfBinaryId(id);
        std::vector<uint8_t> out;
        if (IsCameraRecord(record)) {
            CameraSettingsStore v;
            if (!r_.ReadCamera(source, record, v)) return std::nullopt;
            // The camera provides no value for this field, so the struct gets a fixed 0 whatever
            // the default is.
            v.reserved = 0;
            out = PackCamera(v, BinaryPlaces(record), static_cast<size_t>(BinaryStructSize(record)));
        } else if (IsFireflyRecord(record)) {
            FireflySettingsStore v;
            if (!r_.ReadFirefly(source, record, v)) return std::nullopt;
            // The automatic brightness byte at 36 or 28 is the last one used; the sizes round up
            // from 37 to 40 and from 29 to 32.
            out = record == kFireflyColor ? PackFirefly(v, kColorBinary, 40) : PackFirefly(v, kMonoBinary, 32);
        } else {
            const SourceEngine* e = r_.host_.GetEngine(source);
            if (e == nullptr) return std::nullopt;
            if (record == 1041) {
                // Ten bytes are used, up to the flag at 9, and two are padding.
                out.assign(12, 0);
                Poke(out, 4, 4, static_cast<uint32_t>(e->GetSyncPulseInterval()));
                Poke(out, 8, 1, e->GetOutputSyncPulse() ? 1 : 0);
                Poke(out, 9, 1, e->GetOutputRecordLevel() ? 1 : 0);
            } else {
                Calib c;
                r_.ReadCalibration(source, c);
                if (record == 1010) {
                    out.assign(16, 0);
                    Poke(out, 4, 4, static_cast<uint32_t>(c.units));
                    Poke(out, 8, 4, static_cast<uint32_t>(c.type));
                    for (int k = 0; k < 3; ++k) Poke(out, 12 + static_cast<size_t>(k), 1, c.rgb[k]);
                    Poke(out, 15, 1, c.use ? 1 : 0);
                } else if (record == 1011) {
                    out.assign(32, 0);
                    for (int k = 0; k < 4; ++k) Poke(out, 4 * static_cast<size_t>(k), 4, static_cast<uint32_t>(c.bar[k]));
                    PokeF64(out, 16, c.length);
                    // Bytes 0 to 3 hold the first bar end, so the source number goes behind the
                    // length, which fills 16 to 23.
                    Poke(out, 24, 4, static_cast<uint32_t>(source));
                    // Returns here to keep the common line at the end from writing the source
                    // number over the first bar end. The two-bar branch does the same.
                    return out;
                } else {
                    // Two bars of 16 bytes, two lengths of 8 and the source at 48 make 52 bytes;
                    // the size is 56, a multiple of 8.
                    out.assign(56, 0);
                    for (int k = 0; k < 4; ++k) {
                        Poke(out, 4 * static_cast<size_t>(k), 4, static_cast<uint32_t>(c.horizBar[k]));
                        Poke(out, 16 + 4 * static_cast<size_t>(k), 4, static_cast<uint32_t>(c.vertBar[k]));
                    }
                    PokeF64(out, 32, c.horizLength);
                    PokeF64(out, 40, c.vertLength);
                    Poke(out, 48, 4, static_cast<uint32_t>(source));
                    return out;
                }
            }
        }
        // Fills the four bytes that the camera, FireFly, sync and 1010 layouts leave free at the
        // start.
        Poke(out, 0, 4, static_cast<uint32_t>(source));
        return out;
    }

private:
    CameraRecords& r_;
};

void CameraRecords::Register(SettingsBinaryReader& reader, SettingsBinaryWriter& writer) {
    auto readers = std::make_shared<BinaryReaders>(*this);
    auto writers = std::make_shared<BinaryWriters>(*this);
    for (int record : {1007, 1040, 1048, 1094, 1079, 1081, 1010, 1011, 1012, 1041}) {
        // Registered under the binary id, so 1094 is found as 10096. The handlers turn the id back
        // into the record number before they choose a branch.
        reader.RegisterBlockReader(BinaryIdOf(record), readers);
        writer.RegisterBlockWriter(BinaryIdOf(record), writers);
    }
}

// ------------------------------------------------------------------ record set

class CameraRecords::RecordWriters : public RecordSetWriter {
public:
    explicit RecordWriters(CameraRecords& r) : r_(r) {}

    // Adds one record for the source, or none when its camera or engine is absent. No source
    // number is put into the payload.
    void Write(SettingsMemFile& file, int id, int source) override {
        std::vector<uint8_t> payload;
        if (IsCameraRecord(id)) {
            CameraSettingsStore v;
            if (!r_.ReadCamera(source, id, v)) return;
            // 64 bytes fit the longest layout, the Stingray, whose hue lies at 60 to 63. Shorter
            // models leave zeros behind their last field.
            payload = PackCamera(v, PayloadPlaces(id), 64);
        } else if (IsFireflyRecord(id)) {
            FireflySettingsStore v;
            if (!r_.ReadFirefly(source, id, v)) return;
            // 36 bytes end exactly after the colour shutter at 32; the mono layout uses only the
            // first 28.
            payload = PackFirefly(v, id == kFireflyColor ? kColorPayload : kMonoPayload, 36);
        } else {
            const SourceEngine* e = r_.host_.GetEngine(source);
            if (e == nullptr) return;
            // 48 bytes are what the two-bar calibration needs, with its last length at 40 to 47.
            // The smaller records use the front part.
            payload.assign(48, 0);
            if (id == 1041) {
                Poke(payload, 0, 1, e->GetOutputSyncPulse() ? 1 : 0);
                Poke(payload, 4, 4, static_cast<uint32_t>(e->GetSyncPulseInterval()));
                Poke(payload, 8, 1, e->GetOutputRecordLevel() ? 1 : 0);
            } else {
                Calib c;
                r_.ReadCalibration(source, c);
                if (id == 1010) {
                    Poke(payload, 0, 1, c.use ? 1 : 0);
                    Poke(payload, 4, 4, static_cast<uint32_t>(c.units));
                    Poke(payload, 8, 4, static_cast<uint32_t>(c.type));
                    for (int k = 0; k < 3; ++k) Poke(payload, 12 + static_cast<size_t>(k), 1, c.rgb[k]);
                } else if (id == 1011) {
                    for (int k = 0; k < 4; ++k) Poke(payload, 4 * static_cast<size_t>(k), 4, static_cast<uint32_t>(c.bar[k]));
                    PokeF64(payload, 16, c.length);
                } else {
                    for (int k = 0; k < 4; ++k) {
                        Poke(payload, 4 * static_cast<size_t>(k), 4, static_cast<uint32_t>(c.horizBar[k]));
                        // Starts at 24 because the horizontal length takes 16 to 23, between the
                        // two bars.
                        Poke(payload, 24 + 4 * static_cast<size_t>(k), 4, static_cast<uint32_t>(c.vertBar[k]));
                    }
                    PokeF64(payload, 16, c.horizLength);
                    PokeF64(payload, 40, c.vertLength);
                }
            }
        }
        // Cut or padded to the id's stored size.
        WriteFixedRecord(file, id, std::move(payload));
    }

private:
    CameraRecords& r_;
};

// Only writing is registered for record sets. Loading goes through the Apply methods at the end,
// which the caller has to call itself.
void CameraRecords::Register(SettingsRecordWriter& writer) {
    auto writers = std::make_shared<RecordWriters>(*this);
    for (int id : {1007, 1040, 1048, 1094, 1079, 1081, 1010, 1011, 1012, 1041}) writer.RegisterWriter(id, writers);
}

// Applies one record of a set to a source through the same Apply methods as the other forms, using
// the payload offsets of RecordWriters::Write.
void CameraRecords::ApplyRecord(int source, int id, const SettingsRecordSet& set) {
    // The id must occur exactly once: a missing record changes nothing, and with two or more there
    // is no way to tell which is meant. The source must be from 0 up to one below the active
    // count.
    if (set.GetCount(id) != 1 || source < 0 || source >= host_.GetActiveSourceCount()) return;
    const ByteView b = set.GetRecord(id, 0)->PayloadView();
    if (IsCameraRecord(id)) {
        // Fields are taken as in the binary form, so a live Stingray gets the stored automatic
        // brightness.
        ApplyCamera(source, id, UnpackCamera(b, PayloadPlaces(id)), Form::RecordSet);
        return;
    }
    if (IsFireflyRecord(id)) {
        ApplyFirefly(source, id, UnpackFirefly(b, id == kFireflyColor ? kColorPayload : kMonoPayload));
        return;
    }
    if (id == 1041) {
        ApplySync(source, b.U8(0) != 0, b.I32(4), b.U8(8) != 0);
        return;
    }
    Calib c;
    if (id == 1010) {
        c.use = b.U8(0) != 0;
        c.units = b.I32(4);
        c.type = b.I32(8);
        for (int k = 0; k < 3; ++k) c.rgb[k] = b.U8(12 + static_cast<size_t>(k));
    } else if (id == 1011) {
        for (int k = 0; k < 4; ++k) c.bar[k] = b.I32(4 * static_cast<size_t>(k));
        c.length = b.F64(16);
    } else {
        for (int k = 0; k < 4; ++k) {
            c.horizBar[k] = b.I32(4 * static_cast<size_t>(k));
            // Must match the writer's 24; the binary form has these values at 16.
            c.vertBar[k] = b.I32(24 + 4 * static_cast<size_t>(k));
        }
        c.horizLength = b.F64(16);
        c.vertLength = b.F64(40);
    }
    ApplyCalibration(source, id, c);
}

void CameraRecords::ApplyStingrayCamera(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1007, set); }
void CameraRecords::ApplyPikeCamera(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1040, set); }
void CameraRecords::ApplyPikeHighResCamera(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1048, set); }
void CameraRecords::ApplyGuppyProCamera(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1094, set); }
void CameraRecords::ApplyFireflyColorCamera(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1079, set); }
void CameraRecords::ApplyFireflyMonoCamera(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1081, set); }
// Call this before ApplyOneBarCalib or ApplyTwoBarCalib, since it clears the valid mark and sets
// the type by which those two decide whether the calibration is complete.
void CameraRecords::ApplyCalibSettings(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1010, set); }
void CameraRecords::ApplyOneBarCalib(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1011, set); }
void CameraRecords::ApplyTwoBarCalib(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1012, set); }
void CameraRecords::ApplySyncOutputs(int source, const SettingsRecordSet& set) { ApplyRecord(source, 1041, set); }

} // namespace kst
