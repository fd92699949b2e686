// The three pieces that fetch and drop a breed's downloaded extras: the extra-actions row,
// the chibi line (which starts its download by itself) and the remove button. Each keeps
// its own state; the native events keep the pieces of one breed in step.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAction, useEvent } from "../../../../shared/hooks";
import { commands } from "../../../../shared/ipc/commands";
import { plainEvents } from "../../../../shared/ipc/events";
import { useExtrasIndex } from "../../../../shared/pets/extras";
import { chibiFiles, idleMoveFiles } from "../../../../shared/pets/sprites";
import { Button } from "../../../../shared/ui/Button";
import { extrasStatus } from "./rules";

export interface ExtrasProgress {
  done: number;
  total: number;
}

export interface BreedExtras {
  have: string[];
  busy: ExtrasProgress | null;
  setBusy: (busy: ExtrasProgress | null) => void;
  refresh: () => void;
  /** The first answer for this breed has arrived. */
  loaded: boolean;
}

// A download started in this window ends in the piece that started it; the other pieces of
// the breed only see its progress, and a failed one is never announced by the store. Each
// end, either way, reaches every piece here, even when the starting piece has gone.
type EndListener = (breed: string) => void;
const downloadEnds = new Set<EndListener>();

async function downloadExtras(breed: string, files: string[]) {
  try {
    return await commands.petExtrasDownload(breed, files);
  } finally {
    for (const listener of [...downloadEnds]) listener(breed);
  }
}

/** The breed's files on this computer and the progress of a download running for it. */
export function useBreedExtras(breed: string): BreedExtras {
  const [have, setHave] = useState<{ breed: string; files: string[] } | null>(null);
  const [busy, setBusy] = useState<ExtrasProgress | null>(null);
  const current = useRef(breed);
  current.current = breed;

  // Only the newest question's answer counts, and none once the piece went away.
  const { run: ask } = useAction((asked: string) => commands.petExtrasHave(asked), {
    onSuccess: (files, asked) => setHave({ breed: asked, files }),
    // The old list stays.
    onError: () => undefined,
  });
  const refresh = useCallback(() => void ask(current.current), [ask]);

  useEffect(() => {
    setBusy(null);
    refresh();
  }, [breed, refresh]);
  // Another piece's download of the breed shows here too, and its end must as well: the
  // store announces the breed once its download is through, and the last progress has every
  // file done; otherwise this piece would read "downloading" with its button hidden for good.
  useEvent(plainEvents.petExtrasChanged, (changed) => {
    if (changed !== current.current) return;
    setBusy(null);
    refresh();
  });
  useEvent(plainEvents.petExtrasProgress, (progress) => {
    if (progress.id !== current.current) return;
    setBusy(progress.done >= progress.total ? null : { done: progress.done, total: progress.total });
  });
  useEffect(() => {
    const ended: EndListener = (done) => {
      if (done !== current.current) return;
      setBusy(null);
      refresh();
    };
    downloadEnds.add(ended);
    return () => void downloadEnds.delete(ended);
  }, [refresh]);
  const loaded = have !== null && have.breed === breed;
  return { have: loaded ? have.files : [], busy, setBusy, refresh, loaded };
}

/** A download of some of the breed's files: busy while it runs, failed when it answered an error. */
function useExtrasDownload(breed: string, extras: BreedExtras) {
  const [failed, setFailed] = useState(false);
  // The end itself clears every piece's progress and reads the breed's files again.
  const download = useAction((files: string[]) => downloadExtras(breed, files), { onError: () => setFailed(true) });
  const start = (files: string[]) => {
    setFailed(false);
    extras.setBusy({ done: 0, total: files.length });
    void download.run(files);
  };
  return { failed, start, running: download.pending };
}

export function ExtrasRow({ pet }: { pet: string }) {
  const { t } = useTranslation();
  const index = useExtrasIndex();
  const extras = useBreedExtras(pet);
  const { failed, start, running } = useExtrasDownload(pet, extras);
  const files = idleMoveFiles(pet, index);
  const status = extrasStatus(files, extras.have);
  const downloading = running || extras.busy !== null;

  let line: string;
  if (failed) line = t("roam.extras.failed");
  else if (extras.busy !== null) line = t("roam.extras.busy", { done: extras.busy.done, total: extras.busy.total });
  else if (status.kind === "none") line = t("roam.extras.none");
  else if (status.kind === "get") line = t("roam.extras.count", { count: status.count });
  else if (status.kind === "new") line = t("roam.extras.newOnes", { count: status.count });
  else line = t("roam.extras.ready", { count: status.count });

  let button: string | undefined;
  if (status.kind === "get") button = t("roam.extras.download", { mb: status.mb });
  else if (status.kind === "new") button = t("roam.extras.update");

  return (
    <div className="roam-extras-row">
      <p className="roam-extras-line" aria-live="polite">
        <span className="roam-muted">{t("roam.extras.title")}</span> {line}
      </p>
      {button !== undefined && !downloading ? (
        <Button variant="secondary" size="sm" onClick={() => start(files)}>
          {button}
        </Button>
      ) : null}
    </div>
  );
}

export function ChibiLine({ pet }: { pet: string }) {
  const { t } = useTranslation();
  const index = useExtrasIndex();
  const extras = useBreedExtras(pet);
  const { failed, start, running } = useExtrasDownload(pet, extras);
  const files = chibiFiles(pet, index);
  const present = new Set(extras.have);
  const missing = files.filter((file) => !present.has(file));
  const downloading = running || extras.busy !== null;

  // Starts by itself when the breed changes, files go missing or the list grows; never
  // again after a failure until the user asks.
  // Waits for the first list of the breed, so that a complete breed starts nothing.
  const trigger = `${pet}/${missing.length > 0}/${files.length}`;
  const lastTrigger = useRef<string | undefined>(undefined);
  useEffect(() => {
    if (!extras.loaded || lastTrigger.current === trigger) return;
    lastTrigger.current = trigger;
    if (files.length > 0 && missing.length > 0 && !downloading && !failed) start(files);
  });

  if (files.length === 0) return <p className="roam-muted roam-chibi-line">{t("roam.chibi.none")}</p>;
  if (downloading && extras.busy !== null) {
    return (
      <p className="roam-chibi-line" aria-live="polite">
        {t("roam.chibi.busy", { done: extras.busy.done, total: extras.busy.total })}
      </p>
    );
  }
  if (failed) {
    return (
      <p className="roam-chibi-line">
        <span>{t("roam.chibi.failed")}</span>{" "}
        <Button variant="secondary" size="sm" onClick={() => start(files)}>
          {t("roam.chibi.retry")}
        </Button>
      </p>
    );
  }
  return null;
}

export function RemoveExtras({ pet }: { pet: string }) {
  const { t } = useTranslation();
  const extras = useBreedExtras(pet);
  const remove = useAction(() => commands.petExtrasRemove(pet), {
    onSuccess: () => extras.refresh(),
    // Not shown to the user; the list is read again either way.
    onError: () => extras.refresh(),
  });
  if (extras.have.length === 0) return null;
  return (
    <button type="button" className="roam-link-button" onClick={() => void remove.run()}>
      {t("roam.extras.remove")}
    </button>
  );
}
