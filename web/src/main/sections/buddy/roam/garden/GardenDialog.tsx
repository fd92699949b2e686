// The buddy garden: the user's buddy and its growth, the journal, the look friends see, and
// the friend side. Every figure comes from the web service; friends' names and the
// service's texts are shown as text only.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction } from "../../../../../shared/hooks";
import { commands } from "../../../../../shared/ipc/commands";
import type { MascotStyle } from "../../../../../shared/ipc/types";
import { Button } from "../../../../../shared/ui/Button";
import { Icon } from "../../../../../shared/ui/Icon";
import { gardenError, rememberedGardenOff, rememberGardenOff } from "./garden";
import { GardenBody } from "./GardenBody";
import { useAccountStatus } from "../../../../shell/account";
import { useGarden, useOwnerKey } from "./useGarden";

/** Whether the service turned the garden off; asked at most every ten minutes for the whole page. */
function useGardenOff(owner: string | null): boolean {
  const [off, setOff] = useState(() => rememberedGardenOff(Date.now()) ?? false);
  // The answer is remembered even when the page went away; only a shown page takes it.
  const { run: ask } = useAction(
    async () => {
      const answer = await commands.getPetCompanion();
      const isOff = answer.status === "error" && gardenError(answer.error) === "pet_disabled";
      rememberGardenOff(Date.now(), isOff);
      return isOff;
    },
    { onSuccess: setOff, onError: () => undefined },
  );
  useEffect(() => {
    if (owner === null) return;
    const remembered = rememberedGardenOff(Date.now());
    if (remembered !== undefined) {
      setOff(remembered);
      return;
    }
    void ask();
  }, [owner, ask]);
  return off;
}

export interface GardenEntryProps {
  mascot: string;
  look: MascotStyle;
}

/** The garden button and, once opened, the dialog. */
export function GardenEntry({ mascot, look }: GardenEntryProps) {
  const { t } = useTranslation();
  const owner = useOwnerKey();
  const off = useGardenOff(owner);
  const [open, setOpen] = useState(false);
  return (
    <>
      {off && !open ? null : (
        <Button variant="secondary" size="md" className="garden-open" onClick={() => setOpen(true)}>
          <Icon name="smile" size={14} /> {t("pet.open")}
        </Button>
      )}
      {open ? <GardenDialog mascot={mascot} look={look} onClosed={() => setOpen(false)} /> : null}
    </>
  );
}

function GardenDialog({ mascot, look, onClosed }: GardenEntryProps & { onClosed: () => void }) {
  const { t } = useTranslation();
  const garden = useGarden(true, onClosed);
  const dialog = useRef<HTMLDialogElement>(null);

  useEffect(() => {
    const element = dialog.current;
    if (element && !element.open) element.showModal();
  }, []);

  const { snapshot, busy, error, success } = garden;
  // Signed out only because the service cannot be reached: signing in cannot help until it can.
  const account = useAccountStatus();
  const signInOffline = error === "logged_out" && account !== null && !account.online;
  return (
    <dialog
      ref={dialog}
      className="garden-dialog"
      aria-labelledby="garden-title"
      onCancel={(event) => {
        event.preventDefault();
        garden.close();
      }}
    >
      <header className="garden-header">
        <div>
          <p className="garden-eyebrow">{t("pet.open")}</p>
          <h2 id="garden-title">{t("pet.title")}</h2>
          <p>{t("pet.subtitle")}</p>
        </div>
        <div className="garden-header-buttons">
          <button type="button" className="garden-icon" aria-label={t("pet.refresh")} disabled={busy} onClick={() => void garden.act()}>
            <Icon name="reset" size={16} />
          </button>
          <button type="button" className="garden-icon" aria-label={t("pet.close")} onClick={garden.close}>
            <Icon name="x" size={16} />
          </button>
        </div>
      </header>
      <div className="garden-live" aria-live="polite">
        {busy ? <p>{t(snapshot ? "pet.saving" : "pet.loading")}</p> : null}
        {success ? (
          <p className="garden-success">
            <Icon name="check" size={14} /> {t(success)}
          </p>
        ) : null}
        {error === "pet_network" && snapshot ? <p className="garden-callout">{t("pet.lastView")}</p> : null}
      </div>
      {error ? (
        <div className="garden-error" role="alert">
          <p>{t(`pet.errors.${signInOffline ? "pet_network" : error}`)}</p>
          <Button variant="secondary" size="sm" disabled={busy} onClick={() => void garden.act()}>
            {t("pet.retry")}
          </Button>
        </div>
      ) : null}
      {snapshot ? (
        <GardenBody
          key={snapshot.pet?.id ?? ""}
          snapshot={snapshot}
          moment={garden.moment}
          locked={busy || error === "pet_network"}
          busy={busy}
          act={garden.act}
          mascot={mascot}
          look={look}
        />
      ) : !busy && !error ? (
        <p className="garden-callout">{t("pet.empty")}</p>
      ) : null}
    </dialog>
  );
}
