#pragma once
// Texts of text delivery that users see, byte for byte.
// A `capsule:` note names the buddy's face for a text and the piece of it the capsule
// matches; scripts/gen_notice_table.py writes the capsule's table from these notes.
namespace delivery::texts {

// capsule: face wink begins "คัดลอก"
inline constexpr const char* SELECTION_CHANGED =
    "คัดลอกผลไว้แล้ว — ข้อความที่เลือกเปลี่ยนไประหว่างรอ กด ⌘V ตรงที่ต้องการ";
inline constexpr const char* PASTE_BY_HAND = "วางอัตโนมัติไม่ได้ — กดคัดลอก แล้วกด ⌘V ในช่องที่ต้องการ";
// capsule: face wink begins "คัดลอก"
inline constexpr const char* NO_ACCESSIBILITY =
    "คัดลอกไว้แล้ว กด ⌘V — mirn ยังไม่มีสิทธิ์ Accessibility จึงวางเองไม่ได้ (ตั้งค่า › สิทธิ์)";
// capsule: face secure "รหัสผ่าน"
inline constexpr const char* SECURE_FIELD = "คัดลอกไว้แล้ว — ช่องนี้เป็นช่องรหัสผ่าน จึงไม่วางให้";
// capsule: face wink begins "คัดลอก"
inline constexpr const char* APP_CHANGED = "คัดลอกไว้แล้ว — คุณสลับแอป กด ⌘V";
// capsule: face wink begins "คัดลอก"
inline constexpr const char* FIELD_CHANGED = "คัดลอกไว้แล้ว — ช่องพิมพ์เปลี่ยนไปหรือยืนยันไม่ได้ กด ⌘V ในช่องที่ต้องการ";
// capsule: face wink begins "คัดลอก"
inline constexpr const char* FIELD_UNKNOWN =
    "คัดลอกไว้แล้ว กด ⌘V — แอปนี้ไม่บอกตำแหน่งช่องพิมพ์ จึงไม่วางเองกันวางผิดที่";
// capsule: face wink begins "คัดลอก"
inline constexpr const char* NO_TEXT_FIELD = "คัดลอกไว้แล้ว — ไม่เจอช่องพิมพ์ กด ⌘V";
// capsule: face wink begins "คัดลอก"
inline constexpr const char* NO_RECEIPT = "คัดลอกไว้แล้ว กด ⌘V";
inline constexpr const char* COPY_REST = "กดคัดลอกส่วนที่เหลือ — ตรวจข้อความในช่องก่อนวางเพื่อไม่ให้ซ้ำ";

}  // namespace delivery::texts
