// Placeholder unit for a platform service that has no sources yet.
