/*
 * Maps a command's number to the sentence shown while it runs, in English or Japanese, with the
 * caller's step name as the fallback.
 */
#include "cli/steps.h"

#include "cli/commands.h"

namespace qmr::cli {

namespace {

struct Sentence {
    int tag;
    const char* english;
    const char* japanese;
};

// Searched front to back by tag; a number missing here falls back to the step name.
const Sentence kSentences[] = {
    {app::cmd::Start, "Reading the unit's lists again", "ユニットの一覧を読み直しています"},
    {app::cmd::PrmSend, "Sending the parameter file", "パラメータファイルを送信しています"},
    {app::cmd::SetSend, "Sending the setting file", "セッティングファイルを送信しています"},
    {app::cmd::SetDefault, "Choosing the default setting", "デフォルトセッティングを設定しています"},
    {app::cmd::SetUpload, "Reading the setting file from the unit", "ユニットからセッティングファイルを読んでいます"},
    {tag::SetDelete, "Deleting the setting file", "セッティングファイルを削除しています"},
    {app::cmd::HexDownload, "Sending the image to the unit", "イメージをユニットへ送信しています"},
    {app::cmd::HexInfo, "Reading the image's information", "イメージ情報を読んでいます"},
    {app::cmd::HexUpload, "Reading the image from the unit", "ユニットからイメージを読んでいます"},
    {app::cmd::UnitChecksum, "Reading the unit's checksums", "ユニットのチェックサムを読んでいます"},
    {app::cmd::LogInfo, "Reading the unit's log", "ユニットのログを読んでいます"},
    {app::cmd::LogClear, "Clearing the log's counts", "ログのカウントをクリアしています"},
    {app::cmd::Firmware, "Updating the firmware", "ファームウェアを更新しています"},
    {app::cmd::Blank, "Checking that the device is blank", "ブランクチェックをしています"},
    {app::cmd::Erase, "Erasing the device", "デバイスを消去しています"},
    {app::cmd::Program, "Programming the device", "デバイスに書き込んでいます"},
    {app::cmd::Verify, "Verifying the device", "デバイスをベリファイしています"},
    {app::cmd::Epv, "Erasing, programming and verifying the device", "消去・書込み・ベリファイをしています"},
    {app::cmd::SerialEpv, "Programming the devices with their serial numbers", "シリアル番号付きで書き込んでいます"},
    {app::cmd::Security, "Setting the device's security", "デバイスのセキュリティを設定しています"},
    {app::cmd::DeviceChecksum, "Reading the device's checksum", "デバイスのチェックサムを読んでいます"},
    {app::cmd::Signature, "Reading the device's signature", "デバイスのシグネチャを読んでいます"},
    {tag::Read, "Reading the device out", "デバイスを読み出しています"},
    {tag::ButtonMask, "Enabling the start buttons", "スタートボタンを有効にしています"},
};

}  // namespace

std::string stepSentence(int tagA, const std::string& name, bool english)
{
    for (const Sentence& s : kSentences) {
        if (s.tag != tagA) continue;
        std::string t = english ? s.english : s.japanese;
        // "Read socket 3": the socket is said too.
        const size_t digits = name.find_last_not_of("0123456789");
        // Only the gang build adds the socket; a name that is all digits (npos) or ends in a
        // non-digit (digits + 1 equals its size) keeps the plain sentence.
        if (tagA == tag::Read && kGang && digits != std::string::npos && digits + 1 < name.size())
            t += (english ? " of socket " : "（ソケット") + name.substr(digits + 1) + (english ? "" : "）");
        return t;
    }
    // No sentence for this number: the step name itself is shown.
    return name;
}

// Shown for the start command that Session::unit runs first.
std::string startSentence(bool english) { return english ? "Reading what the unit holds" : "ユニットの内容を読んでいます"; }

const char* doneWord(bool english) { return english ? "done" : "完了"; }

}  // namespace qmr::cli
