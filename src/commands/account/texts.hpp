/*
 * Supplies the Thai wording for account failures as compile-time string views; being inline, each
 * constant is one object however many sources include it. Some texts are finished sentences, while
 * CODE_RATE_LIMITED, GOOGLE_RATE_LIMITED and CODE_WRONG have one slot that must be filled before
 * the text is shown.
 */
#pragma once
// The account screen's failure texts (Thai only). "{}" is a decimal integer.
#include <string_view>

namespace commands::account::texts {

inline constexpr std::string_view LOGGED_OUT = "ออกจากระบบแล้ว กรุณาเริ่มเข้าสู่ระบบใหม่";
inline constexpr std::string_view AUTH_CHANGED = "บัญชีเปลี่ยนระหว่างดำเนินการ กรุณาเริ่มใหม่อีกครั้ง";
// Here the sign-out is not yet confirmed as permanent, so the user is told to keep the app open
// and sign out again; LOGOUT_CLEANUP_FAILED instead says it took effect and only leftover local
// data remains.
inline constexpr std::string_view LOGOUT_STORAGE_FAILED =
    "ยังยืนยันการออกจากระบบถาวรไม่ได้ อย่าเพิ่งปิดแอป ตรวจพื้นที่ว่างและสิทธิ์ในเครื่อง แล้วกดออกจากเครื่องนี้อีกครั้ง";
inline constexpr std::string_view LOGOUT_CLEANUP_FAILED =
    "ออกจากระบบแล้ว แต่ยังลบข้อมูลเข้าสู่ระบบในเครื่องไม่ครบ ลองกดออกจากเครื่องนี้อีกครั้ง";
inline constexpr std::string_view CREDENTIAL_STORAGE_FAILED =
    "ยังบันทึกบัญชีลงเครื่องไม่ได้ อย่าเพิ่งปิดแอป ตรวจพื้นที่ว่างและสิทธิ์ Keychain แล้วลองใหม่";
inline constexpr std::string_view LOGOUT_NOT_TOLD = "ออกจากเครื่องนี้แล้ว (แจ้งเซิร์ฟเวอร์ไม่สำเร็จ)";
// The sentence names minutes, so the number must already be converted: a wait of 120 seconds goes
// in as 2.
inline constexpr std::string_view CODE_RATE_LIMITED = "ขอรหัสบ่อยเกินไป ลองใหม่ใน {} นาที";
inline constexpr std::string_view GOOGLE_RATE_LIMITED = "ลองบ่อยเกินไป ลองใหม่ใน {} นาที";
inline constexpr std::string_view GOOGLE_NOT_CONFIGURED = "ตอนนี้เข้าด้วย Google ไม่ได้ ใช้อีเมลแทนได้เลย";
inline constexpr std::string_view NO_ACCOUNT = "ยังไม่มีบัญชีมิรนที่ใช้อีเมลนี้ ลองบัญชี Google อื่น หรือใช้อีเมลอื่น";
inline constexpr std::string_view GOOGLE_TIMED_OUT = "หมดเวลา ลองใหม่อีกครั้ง";
inline constexpr std::string_view EMAIL_UNVERIFIED = "บัญชี Google นี้ยังไม่ยืนยันอีเมล ใช้อีเมลแทนได้เลย";
inline constexpr std::string_view RATE_LIMITED = "ลองบ่อยเกินไป รอสักครู่แล้วลองใหม่";
// The slot is the number of tries left, not the number used. CODE_WRONG_TOO_OFTEN spells its limit
// of 5 in the text itself, so changing the limit means editing that sentence.
inline constexpr std::string_view CODE_WRONG = "รหัสไม่ถูก (เหลือ {} ครั้ง)";
inline constexpr std::string_view CODE_WRONG_TOO_OFTEN = "รหัสผิดเกิน 5 ครั้ง ขอรหัสใหม่";
inline constexpr std::string_view CODE_EXPIRED = "รหัสหมดอายุ ขอรหัสใหม่";
inline constexpr std::string_view ALREADY_LINKED = "เครื่องนี้ใช้บัญชีนี้อยู่แล้ว";
inline constexpr std::string_view MAIL_NOT_SENT = "ส่งอีเมลไม่สำเร็จ ลองใหม่";
inline constexpr std::string_view OFFLINE = "ต่อเน็ตก่อนแล้วลองใหม่";
inline constexpr std::string_view DICTIONARY_REFUSED = "บันทึกไม่ได้: คำยาวได้ไม่เกิน 64 ตัว คำที่ได้ยินผิดต้องยาว 2 ตัวขึ้นไป";
inline constexpr std::string_view INVALID_INPUT = "ข้อมูลไม่ถูกต้อง ตรวจแล้วลองใหม่";
inline constexpr std::string_view FAILED = "ไม่สำเร็จ ลองใหม่";

}  // namespace commands::account::texts
