import { useTranslation } from "react-i18next";
import { useSettings } from "../../../shared/hooks";
import { keyDisplayText } from "../../../shared/keys";
import { ToggleRow } from "../../../shared/ui/SettingRow";
import { KeyField } from "./KeyField";

type SwitchSetting = "voice_command_enabled" | "notes_hotkey_enabled" | "paste_last_enabled";

interface SwitchedKeyProps {
  bindingId: string;
  setting: SwitchSetting;
  labelKey: string;
  descriptionKey: string;
  onWhenAbsent: boolean;
}

function SwitchedKey({ bindingId, setting, labelKey, descriptionKey, onWhenAbsent }: SwitchedKeyProps) {
  const { t, i18n } = useTranslation();
  const { settings, updateSetting, isUpdating } = useSettings();
  const bindings = settings?.bindings ?? {};
  if (!bindings[bindingId]) {
    return null;
  }
  const key = keyDisplayText(bindings[bindingId].current_binding, i18n.language);
  const on = settings?.[setting] ?? onWhenAbsent;
  // The voice command cannot share the dictation key: holding it would do both.
  const sameKey = bindingId === "command" && bindings.transcribe?.current_binding === bindings.command.current_binding;
  return (
    <>
      <ToggleRow
        grouped
        label={t(labelKey, { key })}
        description={sameKey ? t("settings.voiceCommand.sameKey") : t(descriptionKey, { key })}
        descriptionMode={bindingId === "command" ? "inline" : "tooltip"}
        checked={on}
        disabled={sameKey}
        updating={isUpdating(setting)}
        onChange={(value) => void updateSetting(setting, value)}
      />
      {on ? <KeyField bindingId={bindingId} title={t("settings.keys.change")} description={t("settings.keys.changeHint")} descriptionMode="inline" /> : null}
    </>
  );
}

/** The second and third dictation keys and the three switched keys, each when its binding exists. */
export function KeyRows() {
  const { t } = useTranslation();
  const { settings } = useSettings();
  const bindings = settings?.bindings ?? {};
  return (
    <>
      {(["transcribe_2", "transcribe_3"] as const).map((id, index) =>
        bindings[id] ? (
          <KeyField
            key={id}
            bindingId={id}
            title={t("settings.keys.extra", { n: index + 2 })}
            description={t("settings.keys.extraHint")}
            descriptionMode="inline"
            idleText={bindings[id].current_binding ? undefined : t("settings.keys.unset")}
          />
        ) : null,
      )}
      <SwitchedKey
        bindingId="command"
        setting="voice_command_enabled"
        labelKey="settings.voiceCommand.label"
        descriptionKey="settings.voiceCommand.description"
        onWhenAbsent={false}
      />
      <SwitchedKey
        bindingId="open_notes"
        setting="notes_hotkey_enabled"
        labelKey="settings.notesHotkey.label"
        descriptionKey="settings.notesHotkey.description"
        onWhenAbsent={false}
      />
      <SwitchedKey
        bindingId="paste_last"
        setting="paste_last_enabled"
        labelKey="settings.pasteLast.label"
        descriptionKey="settings.pasteLast.description"
        onWhenAbsent={true}
      />
    </>
  );
}
