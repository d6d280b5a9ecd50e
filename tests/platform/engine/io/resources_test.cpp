/*
 * Checks how resources are found by path under a root folder and turned into text, JSON, sprites
 * and audio clips, and then tests the texture, sprite and clip types on their own. The fixture
 * points the process-wide root at a fresh folder, and the tests put real files there: plain bytes,
 * pictures from the engine's encoder, sounds written by libsndfile. What the loader returns is
 * compared with what was written. The captured log separates outcomes that look alike to the
 * caller: a missing resource stays silent, while a refused path or an undecodable file logs an
 * error.
 */
#include "engine/io/resources.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include "engine/core/static_reset.h"
#include "testing/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogType;

// Each case gets its own resource folder in a fresh temporary directory; "outside" next to it
// holds a file the loader must never reach.
class ResourcesTest : public testing_support::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "brumo-resources-XXXXXX").string();
        // Fills in the X characters in place, so pattern holds the real folder name from here on.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        root_ = base_ / "Resources";
        fs::create_directories(root_);
        // Named so that "../secret" would find it through the .txt extension: a path that escaped
        // the root would return text instead of merely finding nothing.
        WriteFile(base_ / "secret.txt", "outside");
        engine::Resources::SetRoot(root_);
    }
    void TearDown() override {
        LogFixture::TearDown();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // Creates missing parent folders, so tests can name nested files directly. The size comes from
    // the view, so NUL bytes are written too.
    static void WriteFile(const fs::path& file, std::string_view bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const std::string& relative, std::string_view bytes) {
        WriteFile(root_ / relative, bytes);
    }
    static void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
        WriteFile(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }
    // Red grows with x and green with y, so swapped axes or a mirrored picture change the pixels.
    // In a 7 x 5 texture, pixel (6, 4) has red 6/7 and green 4/5. Calling it again gives the same
    // picture, which tests use as the expected value.
    static engine::Texture2D Gradient(int width, int height) {
        engine::Texture2D texture(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                texture.SetPixel(x, y,
                                 {float(x) / float(width), float(y) / float(height), 0.5f, 1.0f});
            }
        }
        return texture;
    }
    // A silent sound of `frames` frames, in the format the extension names.
    void WriteSound(const std::string& relative, int frames, int channels, int rate) {
        const fs::path file = root_ / relative;
        fs::create_directories(file.parent_path());
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        const std::string extension = file.extension().string();
        // Any other extension falls through to WAV with 16-bit samples.
        info.format = extension == ".ogg"    ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                      : extension == ".flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                                             : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* handle = sf_open(file.c_str(), SFM_WRITE, &info);
        ASSERT_NE(handle, nullptr) << sf_strerror(nullptr);
        // Samples are interleaved: 22,050 stereo frames need 44,100 floats. The write below counts
        // frames, not floats.
        const std::vector<float> silence(static_cast<std::size_t>(frames) * channels, 0.0f);
        EXPECT_EQ(sf_writef_float(handle, silence.data(), frames), frames);
        // Closing completes the file, so it has to happen before the loader reads it.
        sf_close(handle);
    }
    [[nodiscard]] std::size_t Errors() const {
        std::size_t count = 0;
        // The comparison adds 1 for each error entry and 0 for the others.
        for (const auto& entry : log_->Entries()) count += entry.type == LogType::Error;
        return count;
    }

    fs::path base_;
    fs::path root_;
};

TEST_F(ResourcesTest, TextTriesTheKnownExtensionsThenTheExactName) {
    Write("ProjectSettings.json", "json");
    Write("Notes.txt", "txt");
    Write("Table.xml", "xml");
    Write("Sheet.csv", "csv");
    // The explicit length is needed because the data starts with a NUL, which would otherwise give
    // an empty string.
    Write("Blob.bytes", std::string("\0\1bin", 5));
    Write("Plain", "no extension");
    // Two files share the stem Both, so the row for it fixes the order in which extensions are
    // tried: .json before .txt.
    Write("Both.json", "json wins");
    Write("Both.txt", "txt loses");
    Write("DataJsons/CARDATA.txt", "cars");
    // .md is not among the extensions tried, so "Readme" finds nothing while the full name
    // "Readme.md" does.
    Write("Readme.md", "unknown extension");
    // A folder named like a candidate file must be passed over, not opened.
    fs::create_directories(root_ / "Folder.json");
    struct Row {
        const char* path;
        std::optional<std::string> text;
    };
    const Row rows[] = {
        {"ProjectSettings", "json"},
        {"Notes", "txt"},
        {"Table", "xml"},
        {"Sheet", "csv"},
        {"Blob", std::string("\0\1bin", 5)},
        {"Plain", "no extension"},
        {"Both", "json wins"},
        {"DataJsons/CARDATA", "cars"},
        {"DataJsons//CARDATA", "cars"},
        {"./DataJsons/CARDATA", "cars"},
        {"DataJsons/CARDATA.txt", "cars"},  // the exact name
        {"Readme", std::nullopt},
        {"Readme.md", "unknown extension"},
        {"Folder", std::nullopt},  // a directory is no text
        {"DataJsons", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(engine::Resources::LoadText(row.path), row.text);
    }
    // The rows without text must stay silent as well: not finding a resource is no error.
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ResourcesTest, MissingResourcesAnswerNullWithoutLogging) {
    EXPECT_FALSE(engine::Resources::LoadText("Missing"));
    EXPECT_FALSE(engine::Resources::LoadJson("Missing"));
    EXPECT_EQ(engine::Resources::LoadSprite("Sprites/Missing"), nullptr);
    EXPECT_EQ(engine::Resources::LoadAudioClip("Sounds/Missing"), nullptr);
    EXPECT_TRUE(engine::Resources::LoadAllAudioClips("Sounds/Missing/").empty());
    EXPECT_TRUE(engine::Resources::ListFolder("Missing").empty());
    engine::Resources::SetRoot(base_ / "NoSuchRoot");
    // Write still uses root_, while the loader now looks under NoSuchRoot. The file exists in the
    // former root, so finding nothing shows that root is no longer searched.
    Write("Here.txt", "x");
    EXPECT_FALSE(engine::Resources::LoadText("Here"));
    EXPECT_TRUE(log_->Entries().empty());
}

TEST_F(ResourcesTest, PathsLeavingTheRootAreRefused) {
    Write("Sub/inside.txt", "inside");
    // The link's own path lies inside the root and only its target is outside, so checking the
    // spelling of a path is not enough.
    fs::create_symlink(base_ / "secret.txt", root_ / "Sub" / "link.txt");
    // Through this link, "Escape/secret" would reach secret.txt in the parent folder.
    fs::create_directory_symlink(base_, root_ / "Escape");
    const std::string absolute = (base_ / "secret").string();
    // ".." is refused even where it would come back inside: there is no need for it.
    const std::string paths[] = {
        "../secret", "Sub/../../secret", "Sub/../inside", "..", absolute, "Sub\\..\\..\\secret",
        "C:/secret", "Sub/link",         "Escape/secret",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        log_->Clear();
        EXPECT_FALSE(engine::Resources::LoadText(path));
        // A missing file also returns nothing; the logged refusal is what tells the two apart.
        // That covers the backslash and drive-letter spellings too.
        EXPECT_TRUE(log_->Contains(LogType::Error, "refused the path"));
    }
    // Listing a folder must obey the same rule as loading from one.
    for (const char* folder : {"..", "Escape", "Sub/../.."}) {
        SCOPED_TRACE(folder);
        log_->Clear();
        EXPECT_TRUE(engine::Resources::ListFolder(folder).empty());
        EXPECT_TRUE(log_->Contains(LogType::Error, "refused the path"));
    }
    // A name that merely contains dots stays inside.
    Write("Sub/..hidden..txt", "dots");
    // Only a path part that is exactly ".." is refused; here the dots belong to a longer name, and
    // .txt is added as usual.
    EXPECT_EQ(engine::Resources::LoadText("Sub/..hidden."), "dots");
}

TEST_F(ResourcesTest, JsonIsParsedAndBadJsonIsLogged) {
    Write("Good.json", R"({"a": [1, 2]})");
    Write("Bad.json", R"({"a": )");
    const auto good = engine::Resources::LoadJson("Good");
    ASSERT_TRUE(good);
    EXPECT_EQ((*good)["a"][1], 2);
    EXPECT_FALSE(engine::Resources::LoadJson("Bad"));
    // The message names the resource as the caller asked for it, without the extension.
    EXPECT_TRUE(log_->Contains(LogType::Error, "'Bad' is not JSON"));
}

TEST_F(ResourcesTest, SpritesTakeTheirSizeFromPngAndJpeg) {
    // Widths and heights differ in all three pictures, so a decoder that swapped them would be
    // caught.
    WriteBytes(root_ / "Sprites/Car.png", Gradient(7, 5).EncodeToPNG());
    WriteBytes(root_ / "Sprites/Photo.jpg", Gradient(16, 9).EncodeToJPG(90));
    WriteBytes(root_ / "Sprites/Other.jpeg", Gradient(3, 4).EncodeToJPG(90));
    struct Row {
        const char* path;
        const char* name;
        int width, height;
    };
    for (const Row& row : {Row{"Sprites/Car", "Car", 7, 5}, Row{"Sprites/Photo", "Photo", 16, 9},
                           Row{"Sprites/Other", "Other", 3, 4}}) {
        SCOPED_TRACE(row.path);
        const auto sprite = engine::Resources::LoadSprite(row.path);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->name(), row.name);
        ASSERT_NE(sprite->texture(), nullptr);
        EXPECT_EQ(sprite->texture()->width(), row.width);
        EXPECT_EQ(sprite->texture()->height(), row.height);
        // A sprite loaded from a file covers its whole texture and has its pivot in the centre.
        EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, float(row.width), float(row.height)}));
        EXPECT_EQ(sprite->pivot(), (engine::Vector2{0.5f, 0.5f}));
    }
    // PNG is lossless: the top-left and bottom-right pixels come back as written.
    const auto car = engine::Resources::LoadSprite("Sprites/Car");
    // The expected pixel has also been through SetPixel, so rounding on storage is the same on
    // both sides.
    EXPECT_EQ(car->texture()->GetPixel(0, 0), Gradient(7, 5).GetPixel(0, 0));
    EXPECT_EQ(car->texture()->GetPixel(6, 4), Gradient(7, 5).GetPixel(6, 4));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ResourcesTest, UndecodableFilesAreLoggedAndAnswerNull) {
    Write("Sprites/Broken.png", "not a picture at all");
    // Starts like a WAV file, so the failure has to come from decoding and not from the file being
    // absent.
    Write("Sounds/Broken.wav", "RIFF nonsense");
    EXPECT_EQ(engine::Resources::LoadSprite("Sprites/Broken"), nullptr);
    // The request had no extension; the log must name the actual file.
    EXPECT_TRUE(log_->Contains(LogType::Error, "Broken.png"));
    EXPECT_EQ(engine::Resources::LoadAudioClip("Sounds/Broken"), nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Error, "Broken.wav"));
}

TEST_F(ResourcesTest, LoadedAssetsAreCachedUntilClearedOrReset) {
    WriteBytes(root_ / "Sprites/Car.png", Gradient(2, 2).EncodeToPNG());
    WriteSound("Sounds/Beep.wav", 100, 1, 8000);
    const auto sprite = engine::Resources::LoadSprite("Sprites/Car");
    const auto clip = engine::Resources::LoadAudioClip("Sounds/Beep");
    // Pointer equality means the same object came back. The doubled slash must be normalised
    // before the cache is searched, or the two spellings would load twice.
    EXPECT_EQ(engine::Resources::LoadSprite("Sprites//Car"), sprite);
    EXPECT_EQ(engine::Resources::LoadAudioClip("Sounds/Beep"), clip);
    engine::Resources::ClearCache();
    // The old sprite and clip are still held by the locals, so a newly loaded object cannot land
    // on the same address and look cached.
    EXPECT_NE(engine::Resources::LoadSprite("Sprites/Car"), sprite);
    EXPECT_NE(engine::Resources::LoadAudioClip("Sounds/Beep"), clip);

    engine::StaticReset::ResetAll();
    // The reset also restores the default relative root, under which the picture written by this
    // test does not exist.
    EXPECT_EQ(engine::Resources::Root(), fs::path("content/Resources"));
    EXPECT_EQ(engine::Resources::LoadSprite("Sprites/Car"), nullptr);
}

TEST_F(ResourcesTest, ClipsDescribeTheirSoundFile) {
    // length is frames divided by rate, whatever the channel count: 22,050 / 44,100 gives 0.5
    // seconds for the stereo file.
    struct Row {
        const char* file;
        int frames, channels, rate;
        float length;
    };
    const Row rows[] = {
        {"Sounds/English/hello.wav", 22050, 2, 44100, 0.5f},
        {"Sounds/English/count.ogg", 48000, 1, 48000, 1.0f},
        {"Sounds/English/tick.flac", 11025, 1, 22050, 0.5f},
        {"Sounds/English/empty.wav", 0, 1, 8000, 0.0f},
    };
    for (const Row& row : rows) WriteSound(row.file, row.frames, row.channels, row.rate);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path file(row.file);
        // Drops the extension to get the resource path: "Sounds/English/hello.wav" is requested as
        // "Sounds/English/hello".
        const std::string path = (file.parent_path() / file.stem()).string();
        const auto clip = engine::Resources::LoadAudioClip(path);
        // The file with zero frames must give a clip as well, with length 0, and not a null.
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name(), file.stem().string());
        // samples() counts frames per channel, so the stereo file gives 22,050 and not 44,100.
        EXPECT_EQ(clip->samples(), row.frames);
        EXPECT_EQ(clip->channels(), row.channels);
        EXPECT_EQ(clip->frequency(), row.rate);
        EXPECT_FLOAT_EQ(clip->length(), row.length);
    }
}

TEST_F(ResourcesTest, FoldersListTheirFilesByName) {
    // zoom is created before apple, so the order expected below does not simply follow the order
    // of creation.
    WriteSound("Sounds/NonLanguage/zoom.wav", 10, 1, 8000);
    WriteSound("Sounds/NonLanguage/apple.ogg", 10, 1, 8000);
    WriteSound("Sounds/NonLanguage/Nested/deep.wav", 10, 1, 8000);
    Write("Sounds/NonLanguage/broken.flac", "not flac");
    Write("Sounds/NonLanguage/notes.txt", "not a sound");
    Write("Sounds/NonLanguage/.hidden.wav", "hidden");
    // Shares its stem with notes.txt, and the listing must name that stem once.
    Write("Sounds/NonLanguage/notes.json", "same stem twice");

    std::vector<std::string> names;
    // The trailing slash is accepted. The nested, hidden and non-sound files are left out, and one
    // broken file costs an error without stopping the rest.
    for (const auto& clip : engine::Resources::LoadAllAudioClips("Sounds/NonLanguage/")) {
        names.push_back(clip->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "zoom"}));
    EXPECT_TRUE(log_->Contains(LogType::Error, "broken.flac"));

    // The listing goes by file names alone, so "broken" appears although it cannot be decoded.
    // Hidden files and the Nested folder do not.
    EXPECT_EQ(engine::Resources::ListFolder("Sounds/NonLanguage"),
              (std::vector<std::string>{"Sounds/NonLanguage/apple", "Sounds/NonLanguage/broken",
                                        "Sounds/NonLanguage/notes", "Sounds/NonLanguage/zoom"}));
    Write("Top.txt", "x");
    // An empty path lists the root itself; the Sounds folder there is not a file and is left out.
    EXPECT_EQ(engine::Resources::ListFolder(""), (std::vector<std::string>{"Top"}));
}

// Texture2D and Sprite on their own.

using TextureTest = testing_support::LogFixture;

TEST_F(TextureTest, PngEncodingRoundTripsEveryPixel) {
    engine::Texture2D texture(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Alpha alternates between columns, so an encoder that drops it is caught.
            texture.SetPixel(
                x, y,
                {float(x) * 0.25f, float(y) * 0.5f, float(x + y) / 6.0f, (x % 2) ? 1.0f : 0.2f});
        }
    }
    const std::vector<std::uint8_t> png = texture.EncodeToPNG();
    ASSERT_FALSE(png.empty());
    engine::Texture2D decoded;
    ASSERT_TRUE(decoded.LoadImage(png));
    EXPECT_EQ(decoded.width(), 5);
    EXPECT_EQ(decoded.height(), 3);
    // With both ends given, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(texture.pixels().begin(), texture.pixels().end(),
                           decoded.pixels().begin(), decoded.pixels().end()));
}

TEST_F(TextureTest, JpegKeepsSizeAndRoughColour) {
    engine::Texture2D texture(8, 8);
    for (int y = 0; y < 8; ++y) {
        // One flat colour gives the lossy compression no edges to blur, so a small tolerance is
        // enough.
        for (int x = 0; x < 8; ++x) texture.SetPixel(x, y, {1.0f, 0.5f, 0.0f, 1.0f});
    }
    engine::Texture2D decoded;
    ASSERT_TRUE(decoded.LoadImage(texture.EncodeToJPG(95)));
    ASSERT_EQ(decoded.width(), 8);
    const engine::Color c = decoded.GetPixel(4, 4);
    // 0.05 allows for about 12 of 255 steps.
    EXPECT_NEAR(c.r, 1.0f, 0.05f);
    EXPECT_NEAR(c.g, 0.5f, 0.05f);
    EXPECT_NEAR(c.b, 0.0f, 0.05f);
    // JPEG stores no alpha, so the decoder has to fill in exactly 1.
    EXPECT_EQ(c.a, 1.0f);
}

TEST_F(TextureTest, BadBytesLeaveTheTextureAsItWas) {
    engine::Texture2D texture(2, 2);
    // A marked pixel, so the checks below notice lost content as well as a changed size.
    texture.SetPixel(1, 1, engine::Color::white());
    std::vector<std::uint8_t> png = engine::Texture2D(1, 1).EncodeToPNG();
    // A header claiming 20000 x 20000 pixels is refused.
    std::vector<std::uint8_t> huge = png;
    for (int offset : {16, 20}) {  // IHDR width and height, big-endian
        // The width starts after the 8-byte signature, the 4-byte chunk length and the 4-byte
        // type, at offset 16, and the height follows at 20. The bytes 00 00 4E 20 read as 20,000.
        huge[offset] = 0;
        huge[offset + 1] = 0;
        huge[offset + 2] = 0x4E;
        huge[offset + 3] = 0x20;
    }
    // Must come after the copy into huge, which needs the whole file.
    png.resize(png.size() / 2);  // truncated
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {}, {'G', 'I', 'F', '8', '9', 'a'}, png, huge};
    for (const auto& bytes : inputs) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(texture.LoadImage(bytes));
        EXPECT_EQ(texture.width(), 2);
        EXPECT_EQ(texture.GetPixel(1, 1), engine::Color::white());
    }
}

// A black PNG of one bit per pixel, stored without compression: a few hundred kilobytes that
// decode to width x height x 4 bytes.
std::vector<std::uint8_t> OneBitPng(std::uint32_t width, std::uint32_t height) {
    // Built once, on the first call. Each entry is the CRC-32 of one byte value, so the checksum
    // can go byte by byte instead of bit by bit, which matters for megabytes of data.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial
            // is applied only for a set bit, without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    const auto crc32 = [](const std::uint8_t* data, std::size_t size) {
        // The CRC starts with all bits set and is inverted at the end, as PNG requires.
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
        return ~crc;
    };
    const auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        // Highest byte first, the order PNG uses: 7 is written as 0, 0, 0, 7.
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one chunk: length, type, data, checksum. The length counts the data alone.
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        put32(png, static_cast<std::uint32_t>(data.size()));
        // Taken after the length, because the checksum covers the type and the data but not the
        // length.
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        put32(png, crc32(png.data() + start, png.size() - start));
    };
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, grey, deflate, no filter, no interlace
    chunk("IHDR", header);

    // Bits are rounded up to whole bytes: a width of 4097 takes 513 bytes plus the filter byte,
    // 514 in all.
    const std::size_t row = 1 + (width + 7) / 8;  // filter byte, then the bits
    const std::size_t raw = row * height;         // all zero: filter none, black
    std::vector<std::uint8_t> zlib = {0x78, 0x01};
    for (std::size_t done = 0; done < raw;) {
        // A stored block keeps its length in 16 bits, hence at most 65,535 bytes. The 4096 x 4096
        // picture has 513 x 4096 = 2,101,248 raw bytes, which makes 32 full blocks and a last one
        // of 4,128.
        const std::size_t n = std::min<std::size_t>(raw - done, 65535);
        done += n;
        zlib.push_back(done == raw ? 1 : 0);  // a stored block, the last one marked
        // The length and its bitwise complement, low byte first, as deflate wants before stored
        // data.
        zlib.insert(zlib.end(),
                    {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                     static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        zlib.insert(zlib.end(), n, 0);
    }
    // Adler-32 of zero bytes: a stays 1, b adds 1 per byte.
    put32(zlib, static_cast<std::uint32_t>(((raw % 65521) << 16) | 1));
    chunk("IDAT", zlib);
    chunk("IEND", {});
    return png;
}

TEST_F(TextureTest, PicturesOverThePixelLimitAreRefusedBeforeDecoding) {
    // The first two rows both have 16,777,216 pixels, so the limit is on the area and not on
    // either side. The third has 4,096 pixels more and must fail.
    struct Row {
        std::uint32_t width, height;
        bool loads;
    };
    const Row rows[] = {
        {4096, 4096, true},     // exactly the limit
        {16384, 1024, true},    // a long strip of the same area
        {4097, 4096, false},    // one column over
        {16384, 16384, false},  // a gigabyte of pixels from a file of a few megabytes
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        const std::vector<std::uint8_t> png = OneBitPng(row.width, row.height);
        // Starts as 2 x 2, which is 16 bytes of pixels; a refused picture must leave exactly that
        // behind.
        engine::Texture2D texture(2, 2);
        EXPECT_EQ(texture.LoadImage(png), row.loads);
        EXPECT_EQ(texture.width(), row.loads ? static_cast<int>(row.width) : 2);
        EXPECT_EQ(texture.pixels().size(),
                  row.loads ? std::size_t{row.width} * row.height * 4 : 16u);
        if (row.loads) {
            // The last pixel of a row shows that the one-bit pixels were expanded across the full
            // width.
            EXPECT_EQ(texture.GetPixel(static_cast<int>(row.width) - 1, 0), engine::Color::black());
        }
    }
}

TEST_F(TextureTest, CopiesOwnTheirPixels) {
    engine::Texture2D original(2, 1);
    original.SetPixel(0, 0, engine::Color::white());
    engine::Texture2D copy = original;
    // Writing to the copy must not show in the original, so the two may not share a pixel buffer.
    copy.SetPixel(0, 0, engine::Color::clear());
    EXPECT_EQ(original.GetPixel(0, 0), engine::Color::white());
    engine::Texture2D moved = std::move(original);
    EXPECT_EQ(moved.GetPixel(0, 0), engine::Color::white());
    EXPECT_EQ(original.width(), 0);  // a moved-from texture is empty
    // A moved-from texture can be assigned to, and is then an ordinary full texture again.
    original = moved;
    EXPECT_EQ(original.GetPixel(0, 0), engine::Color::white());
}

TEST_F(TextureTest, PixelAccessOutsideTheTextureIsSafe) {
    engine::Texture2D texture(2, 2);
    texture.SetPixel(1, 0, {1, 0, 0, 1});
    texture.SetPixel(5, 5, engine::Color::white());  // ignored
    texture.SetPixel(-1, 0, engine::Color::white());
    // Reads outside are clamped per axis, 9 to 1 and -3 to 0, while the writes above are dropped.
    // Clamping those writes instead would have changed an edge pixel.
    EXPECT_EQ(texture.GetPixel(9, -3), (engine::Color{1, 0, 0, 1}));  // clamped to (1, 0)
    // Pixels that were not set start out clear, which also shows that the ignored writes left no
    // trace here.
    EXPECT_EQ(texture.GetPixel(0, 1), engine::Color::clear());
    // An empty texture has no edge pixel to clamp to, so the read gives clear.
    EXPECT_EQ(engine::Texture2D().GetPixel(0, 0), engine::Color::clear());
    // One zero dimension makes the texture empty as a whole.
    EXPECT_EQ(engine::Texture2D(0, 5).width(), 0);
    EXPECT_TRUE(engine::Texture2D().EncodeToPNG().empty());
}

TEST_F(TextureTest, SpriteRectMustLieInsideItsTexture) {
    auto texture = std::make_shared<engine::Texture2D>(10, 8);
    texture->set_name("atlas");
    // Touches the far edges exactly, 2 + 8 = 10 and 2 + 6 = 8, and is still inside.
    const auto sprite = engine::Sprite::Create(texture, {2, 2, 8, 6}, {0, 1});
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->name(), "atlas");
    EXPECT_EQ(sprite->pivot(), (engine::Vector2{0, 1}));
    // Each rectangle breaks one bound: 3 + 8 = 11 passes the width of 10, 9 passes the height of
    // 8, then come a negative position and a negative width.
    for (engine::Rect bad : {engine::Rect{3, 0, 8, 1}, engine::Rect{0, 0, 1, 9},
                             engine::Rect{-1, 0, 1, 1}, engine::Rect{0, 0, -1, 1}}) {
        log_->Clear();
        EXPECT_EQ(engine::Sprite::Create(texture, bad), nullptr);
        EXPECT_TRUE(log_->Contains(LogType::Error, "is not inside the texture 'atlas'"));
    }
    // The null case needs its own message, as there is no texture whose name could be quoted.
    EXPECT_EQ(engine::Sprite::Create(nullptr, {}), nullptr);
    EXPECT_TRUE(log_->Contains(LogType::Error, "the texture is null"));
}

using AudioClipTest = testing_support::LogFixture;

TEST_F(AudioClipTest, GeneratedClipsNeedASensibleFormat) {
    const auto clip = engine::AudioClip::Create("beep", 4410, 1, 44100);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), "beep");
    // 4,410 samples at 44,100 per second.
    EXPECT_FLOAT_EQ(clip->length(), 0.1f);
    struct Row {
        int samples, channels, frequency;
    };
    // One bad number per row: a negative sample count, no channels, and a frequency of 0, by which
    // the length could not be computed.
    for (Row bad : {Row{-1, 1, 44100}, Row{10, 0, 44100}, Row{10, 1, 0}}) {
        log_->Clear();
        EXPECT_EQ(engine::AudioClip::Create("bad", bad.samples, bad.channels, bad.frequency),
                  nullptr);
        // The message quotes the clip name, so the caller can tell which clip was rejected.
        EXPECT_TRUE(log_->Contains(LogType::Error, "AudioClip.Create: 'bad'"));
    }
}

}  // namespace
