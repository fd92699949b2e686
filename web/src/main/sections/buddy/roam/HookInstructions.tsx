// What a coding agent needs so that the pet reacts to it: the commands to copy.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { PetRoamStatus } from "../../../../shared/ipc/types";
import { Button } from "../../../../shared/ui/Button";

function CopyBlock({ label, text }: { label: string; text: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
    } catch (error) {
      console.error("Failed to copy to clipboard:", error);
    }
  };
  return (
    <div className="roam-copy">
      <div className="roam-copy-head">
        <span>{label}</span>
        <Button variant="secondary" size="sm" onClick={copy}>
          {t(copied ? "roam.copied" : "roam.copy")}
        </Button>
      </div>
      <pre className="roam-code">{text}</pre>
    </div>
  );
}

export function HookInstructions({ status }: { status: PetRoamStatus }) {
  const { t } = useTranslation();
  return (
    <div className="roam-hooks">
      <p className="roam-note">{t("roam.hookHow")}</p>
      <CopyBlock label={t("roam.hookClaude")} text={status.hook_claude} />
      <CopyBlock label={t("roam.hookCodex")} text={status.hook_codex} />
      <p className="roam-note">{t("roam.hookCodexWarn")}</p>
      <p className="roam-note">{t("roam.hookRemove")}</p>
      {status.hook_seen ? (
        <p className="roam-seen" role="status">
          {t("roam.hookSeen")}
        </p>
      ) : null}
    </div>
  );
}
